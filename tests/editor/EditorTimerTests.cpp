/*
 * Drives the plugin editor's timer by hand and checks what each tick shows: the recorder status
 * line and buttons, the learned MIDI binding, the motor chip, the curve take button, and the timed
 * animations of highlights, page springs and the text editor's underline. TimerFixture installs a
 * manual clock, so each test sets the elapsed time itself by moving clock.nowMs before it calls
 * access.tick(). Recorder state is faked by writing the processor's public fields. The editor
 * reads those fields only on its next tick, so every check follows a tick.
 */
#include "common/EditorTestKit.h"

#include "look/StyleContract.h"

using editortest::EditorFixture;
using editortest::ManualClock;

namespace
{
// Editor fixture whose manual clock is installed and ticked once before any test step runs.
struct TimerFixture : EditorFixture
{
    // Read through clock.function(); tests move nowMs directly, and the next tick measures its
    // time against it.
    ManualClock clock;
    // One tick on the manual clock, so every later step measures its time from it.
    TimerFixture() { access.setClock (clock.function()); access.tick(); }

    // Writes all five recorder fields the editor polls in one call, so each table row sets every
    // one of them and no value leaks from the row before.
    void recorder (bool rec, bool armed, bool prev, int lastTake, bool busy)
    {
        processor->isRecording = rec;
        processor->isArmed = armed;
        processor->isPreviewing = prev;
        processor->lastTake = lastTake;
        processor->exportBusy = busy;
    }
};
}

TEST_F (TimerFixture, RecorderStatusFollowsThePublishedRecorderState)
{
    // Length and position are in frames at 48 kHz: 48000*3+24000 = 168000 frames reads as "3.5 s",
    // and 48000*2.34 = 112320 frames reads as "REC 2.3 s", with one decimal.
    processor->hostSampleRate = 48000.0;
    processor->takeSampleRates[0] = 48000.0;
    processor->takeLengths[0] = 48000 * 3 + 24000;   // 3.5 s
    processor->recorderPosition = (int) (48000 * 2.34);

    // start is written to the recordStart parameter: with armed set, 1 shows WAITING FOR TOUCH and
    // 2 shows COUNT-IN, while busy overrides both.
    struct Case { bool rec, armed, prev; int take; bool busy; int start; const char* expected; };
    const Case cases[] = {
        { false, false, false, -1, false, 0, "NO TAKE" },
        { false, false, false, 0, false, 0, "READY 3.5 s" },
        { true, false, false, -1, false, 0, "REC 2.3 s" },
        { false, true, false, -1, false, 1, "WAITING FOR TOUCH" },
        { false, true, false, -1, false, 2, "COUNT-IN" },
        { false, true, false, -1, true, 1, "WRITING WAV..." },  // an export wins even while armed
    };
    for (const auto& c : cases)
    {
        recorder (c.rec, c.armed, c.prev, c.take, c.busy);
        set ("recordStart", (float) c.start);
        // Each row advances 16 ms before its tick, like one frame of a running timer.
        clock.nowMs += 16.0;
        access.tick();
        EXPECT_EQ (access.recorderStatusLabel().getText(), juce::String (c.expected))
            << "rec " << c.rec << " armed " << c.armed << " prev " << c.prev << " take " << c.take << " busy " << c.busy;
    }

    // Previewing shows the play position against the take's length.
    recorder (false, false, true, 0, false);
    // One second into the 3.5 s take; only the prefix and suffix are checked, so the position's
    // own format is left open.
    processor->recorderPosition = 48000;
    clock.nowMs += 16.0;
    access.tick();
    EXPECT_TRUE (access.recorderStatusLabel().getText().startsWith ("PLAY ")) << access.recorderStatusLabel().getText();
    EXPECT_TRUE (access.recorderStatusLabel().getText().endsWith (" / 3.5 s")) << access.recorderStatusLabel().getText();
}

TEST_F (TimerFixture, StatusMessageWinsForFourSecondsThenTheRecorderStateReturns)
{
    recorder (false, false, false, -1, true);
    // setStatus writes the label directly; the ticks below check that the recorder state does not
    // overwrite it until four seconds have passed.
    editor->setStatus ("Exported: mix.wav");
    EXPECT_EQ (access.recorderStatusLabel().getText(), "Exported: mix.wav") << "setStatus must show at once, not on the next tick";

    // 3999 ms is one millisecond short of the hold and the next 2 ms crosses it, so the expected
    // text changes between these two ticks.
    clock.nowMs += 3999.0;
    access.tick();
    EXPECT_EQ (access.recorderStatusLabel().getText(), "Exported: mix.wav") << "the message gave way to WRITING WAV... early";

    clock.nowMs += 2.0;
    access.tick();
    EXPECT_EQ (access.recorderStatusLabel().getText(), "WRITING WAV...");

    // At the tick "first" is 6000 ms old but "second" only 3000 ms old, so the hold must be
    // measured from the latest setStatus.
    editor->setStatus ("first");
    clock.nowMs += 3000.0;
    editor->setStatus ("second");
    clock.nowMs += 3000.0;
    access.tick();
    EXPECT_EQ (access.recorderStatusLabel().getText(), "second") << "a newer message restarts the four seconds";
}

TEST_F (TimerFixture, RecorderButtonsAreEnabledByTheRecorderState)
{
    // enabled is a seven-character mask, one letter per control in the order given below, with '-'
    // for a disabled control.
    struct Case { bool rec, armed, prev; int take; bool busy; const char* enabled; const char* recText; };
    // Order of the letters: REC STOP PLAY CLEAR UNDO EXPORT drag-out.
    const Case cases[] = {
        { false, false, false, -1, false, "R------", "REC" },
        { false, false, false, 0, false, "R-PCUED", "REC" },
        { true, false, false, -1, false, "-S-CU--", "REC..." },
        { true, false, false, 0, false, "-S-CU-D", "REC..." },  // an earlier take still drags out
        { false, true, false, -1, false, "-S-CU--", "ARMED" },
        { false, false, true, 0, false, "-S----D", "REC" },
        { false, false, false, 0, true, "-------", "REC" },
    };
    for (const auto& c : cases)
    {
        recorder (c.rec, c.armed, c.prev, c.take, c.busy);
        clock.nowMs += 16.0;
        access.tick();
        // The drag-out zone is reached through a pointer, unlike the buttons; this order must
        // match the letters string.
        const juce::Component* controls[] = { &access.recButton(), &access.stopButton(), &access.playButton(), &access.clearButton(),
                                              &access.undoButton(), &access.exportButton(), access.dragOutZone() };
        const char letters[] = "RSPCUED";
        std::string got;
        // Builds the mask so that a failure prints every control's state in one string.
        for (int i = 0; i < 7; ++i)
            got += controls[i]->isEnabled() ? letters[i] : '-';
        EXPECT_EQ (got, c.enabled) << "rec " << c.rec << " armed " << c.armed << " prev " << c.prev << " take " << c.take << " busy " << c.busy;
        EXPECT_EQ (access.recButton().getButtonText(), juce::String (c.recText));
    }
}

TEST_F (TimerFixture, LearnedMidiCutIsWrittenOnceAndShown)
{
    // learned is what the processor caught during MIDI learn; stored is what cutMidiBinding must
    // hold afterwards. The rows show 1..128 read as notes 0..127 and 129..256 as CCs 0..127, e.g.
    // 61 gives NOTE 60 and 256 gives CC 127.
    struct Case { int learned; int stored; const char* shown; };
    const Case cases[] = {
        { 61, 61, "NOTE 60" },
        { 0, 61, "NOTE 60" },   // nothing learned: nothing written
        { 129, 129, "CC 0" },
        { 256, 256, "CC 127" },
        { 1, 1, "NOTE 0" },
    };
    for (const auto& c : cases)
    {
        // Set directly on the processor, where the editor picks it up on its next tick.
        processor->learnedCutBinding = c.learned;
        access.tick();
        // The zero row expects the 61 left by the row before, which shows that a zero learned
        // value writes nothing.
        EXPECT_EQ (juce::roundToInt (raw ("cutMidiBinding")), c.stored) << "learned " << c.learned;
        EXPECT_EQ (processor->learnedCutBinding.load(), 0) << "the binding must be taken, not copied";
        access.tick();  // the label follows the parameter
        EXPECT_EQ (access.learnedBindingLabel().getText(), juce::String (c.shown)) << "learned " << c.learned;
    }

    // Zero in the parameter means no binding and is shown as OFF.
    set ("cutMidiBinding", 0.0f);
    access.tick();
    EXPECT_EQ (access.learnedBindingLabel().getText(), "OFF");

    // The click arms learning in the processor and relabels the button at once; clearing the flag
    // by hand restores the label on the next tick.
    editortest::click (access.learnMidiCutButton());
    EXPECT_TRUE (processor->midiLearnArmed.load());
    EXPECT_EQ (access.learnMidiCutButton().getButtonText(), "SEND MIDI...");
    processor->midiLearnArmed = false;
    access.tick();
    EXPECT_EQ (access.learnMidiCutButton().getButtonText(), "LEARN MIDI CUT");
}

TEST_F (TimerFixture, MotorStateChipFadesInAndRestartsOnEachChange)
{
    // The chip's fade and state index are read from its component properties.
    auto& chip = access.platterCaption();
    auto fade = [&chip] { return (double) chip.getProperties()["fade"]; };

    // Twelve ticks without a change bring the fade to its full value of 1.
    for (int i = 0; i < 12; ++i)
        access.tick();
    EXPECT_DOUBLE_EQ (fade(), 1.0);

    processor->deck.uiMotorState = 2;
    access.tick();
    EXPECT_EQ (chip.getText(), "BRAKE");
    EXPECT_EQ ((int) chip.getProperties()["stateIdx"], 2);
    // The fade counts ticks, not milliseconds: 1/12 per tick, so the changing tick gives 1/12 and
    // four more give 5/12.
    EXPECT_NEAR (fade(), 1.0 / 12.0, 1e-9);
    for (int i = 0; i < 4; ++i)
        access.tick();
    EXPECT_NEAR (fade(), 5.0 / 12.0, 1e-9);

    processor->deck.uiMotorState = 1;
    access.tick();
    EXPECT_EQ (chip.getText(), "SPIN-UP");
    EXPECT_NEAR (fade(), 1.0 / 12.0, 1e-9) << "a second change within 12 ticks restarts the fade";

    processor->deck.uiMotorState = 7;  // out of range reads as the last state
    access.tick();
    EXPECT_EQ (chip.getText(), "BRAKE");
}

TEST_F (TimerFixture, TriggerModeTextFollowsTheToggle)
{
    // Value 1 reads LOOP and 0 reads RETRIGGER; the text changes only on a tick.
    set ("triggerMode", 1.0f);
    access.tick();
    EXPECT_EQ (access.triggerModeToggle().getButtonText(), "LOOP");
    set ("triggerMode", 0.0f);
    access.tick();
    EXPECT_EQ (access.triggerModeToggle().getButtonText(), "RETRIGGER");
}

TEST_F (TimerFixture, CurveRecButtonShowsTheTakeState)
{
    auto& button = access.curveRecButton();
    // curveState is 0 when idle, 1 when armed and 2 when recording, as the checks below show.
    auto state = [&button] { return (int) button.getProperties()["curveState"]; };

    access.tick();
    EXPECT_EQ (state(), 0);

    // Arm and start a take through the audio thread's own steps.
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // The click only posts arm to take.command; the state changes in the next processBlock, and
    // the tick after that updates the property.
    editortest::click (access.curveRecButton());
    EXPECT_EQ (processor->take.command.load(), (int) TakeCommand::arm);
    EXPECT_EQ (access.sequencerDrawer()->statusText, "ARMED  -  TOUCH THE DISC OR PRESS A CUT KEY TO START");
    processor->processBlock (buffer, midi);
    access.tick();
    EXPECT_EQ (state(), 1) << "armed";

    // requestStart takes the armed take into recording on the next block.
    processor->take.requestStart();
    processor->processBlock (buffer, midi);
    access.tick();
    EXPECT_EQ (state(), 2) << "recording";
    EXPECT_EQ (access.sequencerDrawer()->statusText, "RECORDING...");

    editortest::click (access.curveRecButton());  // stops the take early
    EXPECT_EQ (processor->take.command.load(), (int) TakeCommand::stop);
    processor->processBlock (buffer, midi);
    access.tick();
    // After the next block the stopped take reports idle.
    EXPECT_EQ (state(), 0) << "a finished take counts as idle";
}

TEST_F (TimerFixture, CurveRecTwiceArmsThenCancels)
{
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // The drawer's pattern length and selected slot are read at the moment of arming.
    access.sequencerDrawer()->pattern.lengthBeats = 8.0f;
    access.sequencerDrawer()->selectedSlot = 5;
    editortest::click (access.curveRecButton());
    EXPECT_FLOAT_EQ (processor->take.requestedBeats.load(), 8.0f) << "the take is as long as the drawer's pattern";
    EXPECT_EQ (access.sequencerDrawer()->takeSlot, 5);
    processor->processBlock (buffer, midi);
    ASSERT_EQ (processor->take.getState(), TakeState::armed);

    // A second click while armed posts cancel, not stop, and the next block returns the take to
    // idle.
    editortest::click (access.curveRecButton());
    EXPECT_EQ (processor->take.command.load(), (int) TakeCommand::cancel);
    EXPECT_EQ (access.sequencerDrawer()->statusText, "TAKE CANCELLED");
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->take.getState(), TakeState::idle);
}

TEST_F (TimerFixture, RefusedArmingIsReportedOnce)
{
    // armRejected is a one-shot flag: the tick reports it to the drawer and clears it, so after
    // the status is emptied, a second tick must leave it empty.
    processor->take.armRejected = true;
    access.tick();
    EXPECT_EQ (access.sequencerDrawer()->statusText, "RELEASE THE SEQUENCER KEY, THEN ARM AGAIN");
    EXPECT_FALSE (processor->take.armRejected.load());
    access.sequencerDrawer()->setStatus ({});
    access.tick();
    EXPECT_EQ (access.sequencerDrawer()->statusText, "") << "one refusal reported twice";
}

TEST_F (TimerFixture, RecordingHighlightRisesOverFourHundredMilliseconds)
{
    // recordingFlow on the header REC button follows a 400 ms smoothstep, 3t² − 2t³.
    auto flow = [this] { return (double) access.headerRecButton().getProperties()["recordingFlow"]; };

    processor->isRecording = true;
    access.tick();
    EXPECT_NEAR (flow(), 0.0, 1e-9);
    // 200 of 400 ms gives t = 0.5 and a smoothstep of 0.5; the next 250 ms runs past the end, and
    // the value holds at 1.
    clock.nowMs += 200.0;
    access.tick();
    EXPECT_NEAR (flow(), 0.5, 1e-9) << "halfway through the smoothstep";
    clock.nowMs += 250.0;
    access.tick();
    EXPECT_NEAR (flow(), 1.0, 1e-9);

    // The fall begins at the 16 ms tick that first sees recording off. 100 ms later t = 0.25 and
    // the smoothstep is 0.0625 × 2.5 = 0.15625, so flow is 1 − 0.15625.
    processor->isRecording = false;
    clock.nowMs += 16.0;
    access.tick();
    clock.nowMs += 100.0;
    access.tick();
    EXPECT_NEAR (flow(), 1.0 - 0.25 * 0.25 * (3.0 - 0.5), 1e-9) << "the fall starts from where the rise had got to";
}

TEST_F (TimerFixture, PageSpringFadesThePerformancePageInOnlyInItsSecondHalf)
{
    // Opening settings moves a spring from 0 to 1; alpha and slide are read after each 16 ms step.
    editortest::click (access.settingsButton());
    float lastSlide = 1.0e9f;
    bool sawHiddenMoving = false;
    for (int i = 0; i < 120; ++i)
    {
        clock.nowMs += 16.0;
        access.tick();
        const float p = access.settingsPosition();
        // Up to 0.45 the incoming page is invisible though already moving, and from 0.55 the
        // outgoing page is fully faded, so the cross-fade happens between those positions.
        if (p <= 0.45f)
        {
            EXPECT_FLOAT_EQ (access.settingsPageAlpha(), 0.0f) << "position " << p;
            sawHiddenMoving = sawHiddenMoving || p > 0.0f;
        }
        if (p >= 0.55f)
        {
            EXPECT_FLOAT_EQ (access.mainPageAlpha(), 0.0f) << "position " << p;
        }
        EXPECT_GE (access.settingsSlideX(), 0.0f) << "PERFORMANCE arrives from the right";
        // The 1e-4 slack lets float rounding pass while the slide shrinks.
        EXPECT_LE (access.settingsSlideX(), lastSlide + 1e-4f) << "the slide must shrink toward 0";
        lastSlide = access.settingsSlideX();
        EXPECT_LE (access.mainSlideX(), 0.0f) << "PLATTER leaves to the left";
    }
    EXPECT_TRUE (sawHiddenMoving);
    EXPECT_FLOAT_EQ (access.settingsPosition(), 1.0f) << "the spring must come to rest on its target";
    EXPECT_FLOAT_EQ (access.settingsPageAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (access.settingsSlideX(), 0.0f);
    // Once the spring settles, the pages' visibility is switched as well as their alpha.
    for (auto* c : access.performancePage())
        EXPECT_TRUE (c->isVisible());
    for (auto* c : access.platterPage())
        EXPECT_FALSE (c->isVisible()) << "a hidden page's control still takes clicks";

    // From PERFORMANCE to RECORDER and back: pages wait on the side they lie on.
    editortest::click (access.headerRecButton());
    clock.nowMs += 16.0;
    access.tick();
    EXPECT_GT (access.recorderSlideX(), 0.0f) << "RECORDER comes in from the right";
    for (int i = 0; i < 120; ++i)
    {
        clock.nowMs += 16.0;
        access.tick();
    }
    editortest::click (access.settingsButton());
    clock.nowMs += 16.0;
    access.tick();
    // After RECORDER, PERFORMANCE lies to the left, so its slide is negative on the way back while
    // RECORDER leaves to the right.
    EXPECT_LT (access.settingsSlideX(), 0.0f) << "PERFORMANCE comes back from the left";
    EXPECT_GT (access.recorderSlideX(), 0.0f) << "RECORDER leaves to the right";
}

TEST_F (TimerFixture, AStalledEditorAdvancesItsSpringsByAtMostFiftyMilliseconds)
{
    // The position right after the click, before any tick.
    editortest::click (access.settingsButton());
    const float first = access.settingsPosition();
    clock.nowMs += 1000.0;
    access.tick();
    const float afterStall = access.settingsPosition();

    // The same step from the same state with a 50 ms gap.
    editortest::click (access.settingsButton());
    // Closes the page and settles it over 200 ticks, so the spring is at rest at 0, the same state
    // it was in before the stalled step.
    for (int i = 0; i < 200; ++i) { clock.nowMs += 16.0; access.tick(); }
    ASSERT_FLOAT_EQ (access.settingsPosition(), 0.0f);
    editortest::click (access.settingsButton());
    // Reopening must give the same starting position, or the two steps compared below would not
    // start alike.
    ASSERT_FLOAT_EQ (access.settingsPosition(), first);
    clock.nowMs += 50.0;
    access.tick();
    EXPECT_FLOAT_EQ (access.settingsPosition(), afterStall) << "a one-second gap must count as 50 ms";
}

TEST_F (TimerFixture, HeaderHighlightRisesInThreeHundredAndFallsInFiveHundredMilliseconds)
{
    auto& button = access.seqButton();
    auto progress = [&button] { return (double) button.getProperties()["brandProgress"]; };
    // The rise uses a cubic ease-out over 300 ms.
    auto easeOut = [] (double p) { return 1.0 - std::pow (1.0 - p, 3.0); };

    // Seeding 0.4 checks that the rise starts from the current value and not from 0.
    button.getProperties().set ("brandProgress", 0.4);
    editortest::click (button);  // the drawer opens: SEQ is active
    clock.nowMs += 16.0;
    access.tick();
    const double riseStart = clock.nowMs;
    EXPECT_NEAR (progress(), 0.4, 1e-9) << "the rise starts from where the highlight is";

    // 150/300 = 0.5 gives an ease-out of 0.875, so the value is 0.4 + 0.6 × 0.875 = 0.925.
    clock.nowMs = riseStart + 150.0;
    access.tick();
    EXPECT_NEAR (progress(), 0.4 + 0.6 * easeOut (0.5), 1e-6);
    clock.nowMs = riseStart + 200.0;
    access.tick();
    const double atRelease = progress();
    EXPECT_NEAR (atRelease, 0.4 + 0.6 * easeOut (200.0 / 300.0), 1e-6);

    // The fall scales atRelease by 1 − easeOut(t) over 500 ms: at 250 ms that is 0.125 ×
    // atRelease, and at 500 ms it is 0.
    editortest::click (button);  // closed again
    access.tick();
    const double fallStart = clock.nowMs;
    clock.nowMs = fallStart + 250.0;
    access.tick();
    EXPECT_NEAR (progress(), atRelease * (1.0 - easeOut (0.5)), 1e-6) << "the fall takes 500 ms from where the rise had got to";
    clock.nowMs = fallStart + 500.0;
    access.tick();
    EXPECT_NEAR (progress(), 0.0, 1e-9);
}

TEST_F (TimerFixture, BpmEditorOpensSingleLineWithTheCaretAtTheEndAndItsUnderlineFollowsFocus)
{
    auto& label = access.bpmValueLabel();
    // showEditor opens the label's TextEditor, which must be single-line, showing "130.00" with
    // the caret at the end and nothing selected.
    label.showEditor();
    auto* textEditor = label.getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);
    EXPECT_FALSE (textEditor->isMultiLine());
    EXPECT_EQ (textEditor->getCaretPosition(), textEditor->getTotalNumChars()) << "the caret goes after the last character";
    EXPECT_TRUE (textEditor->getHighlightedRegion().isEmpty()) << "nothing selected on opening";
    EXPECT_EQ (textEditor->getText(), "130.00");

    // No display: the text editor never gets the focus, so its underline stays down.
    clock.nowMs += 16.0;
    access.tick();
    EXPECT_NEAR ((double) textEditor->getProperties().getWithDefault ("focusProgress", 0.0), 0.0, 1e-9);

    // Raised by hand, it falls back at 1/0.15 per second.
    textEditor->getProperties().set ("focusProgress", 1.0);
    // 45 ms at 1/0.15 per second lowers it by 0.3, to 0.7.
    clock.nowMs += 45.0;
    access.tick();
    EXPECT_NEAR ((double) textEditor->getProperties()["focusProgress"], 0.7, 1e-6);
    clock.nowMs += 1000.0;  // a stall counts as 50 ms
    access.tick();
    // The 50 ms cap lowers it by 0.05/0.15 ≈ 0.333, to about 0.367.
    EXPECT_NEAR ((double) textEditor->getProperties()["focusProgress"], 0.7 - 0.05 / 0.15, 1e-6);

    // dontSendNotification keeps setText from committing; hideEditor(false) keeps the typed text,
    // which writes bpm and shows it with two decimals.
    textEditor->setText ("142", juce::dontSendNotification);
    label.hideEditor (false);
    EXPECT_NEAR (raw ("bpm"), 142.0f, 1e-3f) << "closing the editor commits the typed tempo";
    EXPECT_EQ (label.getText(), "142.00");
}
