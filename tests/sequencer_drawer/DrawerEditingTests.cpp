// The drawer's own behaviour: slots, commits into the bank, length, grid, loop and playback
// options, undo history, and the timer's view of the bank and the player.
#include "DrawerTestKit.h"
#include "common/PatternSlotBankTestAccess.h"
#include "common/ScratchFolder.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <thread>

// A drawer built by the fixture shows slot 0. The canvas model edits the drawer's own pattern
// member through a pointer, and the segment strip reads the library's vector through a pointer, so
// neither keeps a copy that could drift from the drawer's.
TEST_F (DrawerFixture, OpensOnSlotZeroWithItsPatternAndTitle)
{
    EXPECT_EQ (drawer->selectedSlot, 0);
    EXPECT_EQ (drawer->keyboard.selectedSlot, 0);
    EXPECT_EQ (drawer->pattern, slot (0));
    EXPECT_EQ (drawer->titleText, title ("Back & Forth", "C5"));
    EXPECT_TRUE (drawer->statusText.isEmpty()) << drawer->statusText;
    EXPECT_EQ (drawer->canvas.model.pattern, &drawer->pattern);
    EXPECT_EQ (drawer->canvas.processor, processor.get());
    EXPECT_EQ (drawer->segmentBank.segments, &drawer->library.segments);
    // The library already holds at least this many entries before any user segment is written, so
    // tests that expect a new user segment at index 0 rely on user segments being listed ahead of
    // the built-in ones.
    EXPECT_GE (drawer->library.segments.size(), (size_t) 35) << "29 factory patterns and 6 basic ones";
    // Grid id 3 is the third entry of the 1, 2, 4, 8, 16, 32 table checked in
    // GridChoiceSetsTheCanvasGridOnly, which gives the 4 divisions checked next.
    EXPECT_EQ (drawer->gridBox.getSelectedId(), 3);
    EXPECT_EQ (drawer->canvas.gridDivisions, 4);
}

TEST_F (DrawerFixture, SelectingASlotLoadsItsPatternTitleAndStatus)
{
    // The case pairs the index asked for with the slot that ends up selected. Out-of-range
    // requests are clamped, so -3 gives 0 and 40 gives 11. Slots the bank leaves unfilled show
    // EMPTY with the drawing hint as status, and filled slots show no status.
    struct Case { int asked, slot; const char* title; const char* status; };
    const Case cases[] = {
        { 2, 2, "Forward", "" },
        { 1, 1, "EMPTY", "DRAW A CURVE OR DROP A SEGMENT" },
        { 11, 11, "EMPTY", "DRAW A CURVE OR DROP A SEGMENT" },
        { -3, 0, "Back & Forth", "" },
        { 40, 11, "EMPTY", "DRAW A CURVE OR DROP A SEGMENT" },
    };
    // Slot n plays MIDI note 60 + n, and the names put note 60 in octave 5, so slot 7 is G5.
    const char* notes[12] = { "C5", "C#5", "D5", "D#5", "E5", "F5", "F#5", "G5", "G#5", "A5", "A#5", "B5" };

    for (const auto& c : cases)
    {
        drawer->selectSlot (c.asked);
        EXPECT_EQ (drawer->selectedSlot, c.slot) << "asked for " << c.asked;
        EXPECT_EQ (drawer->keyboard.selectedSlot, c.slot) << "asked for " << c.asked;
        EXPECT_EQ (drawer->pattern, slot (c.slot)) << "asked for " << c.asked;
        // The note name is looked up with the clamped slot rather than the asked index, which
        // keeps the -3 and 40 cases inside the 12-entry table.
        EXPECT_EQ (drawer->titleText, title (c.title, notes[c.slot])) << "asked for " << c.asked;
        EXPECT_EQ (drawer->statusText, juce::String (c.status)) << "asked for " << c.asked;
    }

    for (int n = 0; n < 12; ++n)
        EXPECT_EQ (SequencerDrawer::noteName (60 + n), juce::String (notes[n])) << "note " << 60 + n;
}

TEST_F (DrawerFixture, AKeyOfTheKeyboardSelectsItsSlot)
{
    // The keyboard reaches the drawer only through this callback, so it is asserted to be set
    // before it is called.
    ASSERT_TRUE (drawer->keyboard.onSelect != nullptr);
    drawer->keyboard.onSelect (7);
    EXPECT_EQ (drawer->selectedSlot, 7);
    EXPECT_EQ (drawer->titleText, title ("EMPTY", "G5"));
}

// A commit sanitises the drawer's pattern before storing it. The note always comes from the slot
// (60 + 4 = 64, whatever was set), and a length of 99 beats is clamped to the 64-beat maximum. The
// version goes up by exactly one, and the drawer records that version as seen so its next timer
// tick does not take its own write for an outside change.
TEST_F (DrawerFixture, ACommitReachesTheBankAndTheAudioThreadsSlot)
{
    drawer->selectSlot (4);
    const int versionBefore = bank().getVersion();
    drawer->pattern = customPattern();
    drawer->pattern.note = 71;          // the slot decides the note
    drawer->pattern.lengthBeats = 99.0f; // out of range: sanitised
    drawer->commitPattern();

    const auto stored = slot (4);
    // Comparing with the drawer's pattern after the commit shows that the drawer keeps the
    // sanitised copy too: its note now reads 64, not 71.
    EXPECT_EQ (stored, drawer->pattern) << "the bank holds exactly what the drawer shows";
    EXPECT_EQ (stored.note, 64);
    EXPECT_EQ (stored.lengthBeats, 64.0f);
    EXPECT_EQ (stored.record.size(), (size_t) 3);
    EXPECT_EQ (bank().getVersion(), versionBefore + 1);
    EXPECT_EQ (drawer->seenVersion, bank().getVersion());

    const auto* audio = bank().getAudioSlot (4);
    // The pointer is asserted before it is dereferenced on the next line.
    ASSERT_NE (audio, nullptr) << "the audio thread's slot must be filled";
    EXPECT_EQ (*audio, stored);

    // The title follows the committed name, and the status hint goes away once the slot is filled.
    EXPECT_EQ (drawer->titleText, title ("Mine", "E5"));
    EXPECT_TRUE (drawer->statusText.isEmpty());
}

TEST_F (DrawerFixture, AnEmptyNameOrTheEmptyPatternsNameIsCommittedAsCustom)
{
    struct Case { const char* name; const char* committed; };
    // Only the exact names "Empty" and "" become "Custom". The match is case-sensitive, so "empty"
    // is stored unchanged.
    const Case cases[] = { { "Empty", "Custom" }, { "", "Custom" }, { "empty", "empty" }, { "Mine", "Mine" } };

    for (const auto& c : cases)
    {
        drawer->selectSlot (5);
        drawer->pattern = customPattern (c.name);
        drawer->commitPattern();
        EXPECT_EQ (slot (5).name, juce::String (c.committed)) << "name '" << c.name << "'";
        EXPECT_EQ (drawer->titleText, title (c.committed, "F5")) << "name '" << c.name << "'";
    }

    // The unfilled slot's own pattern after its first edit.
    drawer->selectSlot (6);
    // Slot 6 is unfilled, so selecting it loads the bank's placeholder pattern named "Empty".
    // Committing it without an edit is what renames it.
    ASSERT_EQ (drawer->pattern.name, "Empty");
    drawer->commitPattern();
    EXPECT_EQ (slot (6).name, "Custom");
}

TEST_F (DrawerFixture, LengthButtonsSetTheLengthWithinItsLimits)
{
    // Each case gives the button label, the length before the click, the length after it, and how
    // that length is written. From the cases: "-" steps down to the whole beat below and, from 1,
    // to 0.5. "+" steps up to the next whole beat (3.25 gives 4). "x2" stops at 64 (48 gives 64,
    // not 96). "/2" never goes below 0.5, even from 0.25. Whole lengths are written without
    // decimals ("3 BTS").
    struct Case { const char* button; float from, to; const char* shown; };
    const Case cases[] = {
        { "-", 1.0f, 0.5f, "0.5 BTS" },
        { "-", 3.25f, 3.0f, "3 BTS" },
        { "-", 0.5f, 0.5f, "0.5 BTS" },
        { "+", 3.25f, 4.0f, "4 BTS" },
        { "+", 64.0f, 64.0f, "64 BTS" },
        { "x2", 48.0f, 64.0f, "64 BTS" },
        { "x2", 0.75f, 1.5f, "1.5 BTS" },
        { "/2", 3.0f, 1.5f, "1.5 BTS" },
        { "/2", 0.5f, 0.5f, "0.5 BTS" },
        { "/2", 0.25f, 0.5f, "0.5 BTS" },
    };

    for (const auto& c : cases)
    {
        drawer->selectSlot (3);
        drawer->pattern = customPattern();
        drawer->pattern.lengthBeats = c.from;
        // The starting length is committed first so the button works from what the bank holds.
        drawer->commitPattern();

        // The buttons are found by their text, so a case label that matches none of the four
        // clicks nothing and the length checks then fail.
        juce::TextButton* buttons[] = { &drawer->halveButton, &drawer->shorterButton, &drawer->longerButton, &drawer->doubleButton };
        for (auto* b : buttons)
            if (b->getButtonText() == c.button)
                b->onClick();

        EXPECT_FLOAT_EQ (slot (3).lengthBeats, c.to) << "\"" << c.button << "\" at " << c.from;
        EXPECT_FLOAT_EQ (drawer->pattern.lengthBeats, c.to) << "\"" << c.button << "\" at " << c.from;
        EXPECT_EQ (SequencerDrawer::lengthText (drawer->pattern.lengthBeats), juce::String (c.shown))
            << "\"" << c.button << "\" at " << c.from;
        // The assert stops the case before back() could be read from an empty stack. The next
        // check shows that one undo step holds the length from before the click.
        ASSERT_FALSE (drawer->canvas.model.undoStack.empty()) << "\"" << c.button << "\" at " << c.from;
        EXPECT_FLOAT_EQ (drawer->canvas.model.undoStack.back().lengthBeats, c.from) << "one undo step brings the length back";
    }
}

TEST_F (DrawerFixture, TogglesSetThePatternsFlagsAndCommit)
{
    // Pointers to members let one loop drive each toggle together with the pattern flag it
    // controls.
    struct Case { const char* name; juce::ToggleButton SequencerDrawer::* toggle; bool KorvanePatternPreset::* flag; };
    const Case cases[] = {
        { "SQUARE CUTS", &SequencerDrawer::squareCutsToggle, &KorvanePatternPreset::faderStepped },
        { "LOOP", &SequencerDrawer::loopToggle, &KorvanePatternPreset::loop },
        { "INFINITY", &SequencerDrawer::infinityToggle, &KorvanePatternPreset::loopSample },
    };

    for (const auto& c : cases)
    {
        // Three flips per toggle, each from the stored flag's inverse, exercise both off-to-on and
        // on-to-off.
        for (int flip = 0; flip < 3; ++flip)
        {
            // Expecting exactly one undo step on every pass depends on this reselect of the slot
            // already shown emptying the history each time.
            drawer->selectSlot (2);
            auto& toggle = (*drawer).*(c.toggle);
            const bool on = ! (drawer->pattern.*(c.flag));
            EXPECT_EQ (toggle.getButtonText(), juce::String (c.name));
            const int versionBefore = bank().getVersion();
            // A synchronous notification runs the toggle's handler, and so its commit, before the
            // checks below.
            toggle.setToggleState (on, juce::sendNotificationSync);

            EXPECT_EQ (slot (2).*(c.flag), on) << c.name << " set " << on;
            EXPECT_EQ (drawer->pattern.*(c.flag), on) << c.name << " set " << on;
            // If the flip did not reach the bank or the button, the undo and version checks are
            // skipped so they do not pile more failures onto the same cause.
            if (slot (2).*(c.flag) != on || toggle.getToggleState() != on)
                continue;
            EXPECT_EQ (drawer->canvas.model.undoStack.size(), (size_t) 1) << c.name << " set " << on;
            EXPECT_GT (bank().getVersion(), versionBefore) << c.name;
        }
    }
}

TEST_F (DrawerFixture, SelectingASlotSetsTheTogglesWithoutCommitting)
{
    auto p = customPattern();
    p.faderStepped = true;
    p.loop = false;
    p.loopSample = true;
    // Writing straight into the bank puts slot 8 in a state the drawer never committed, so the
    // toggles can only take it from what they read when the slot is selected.
    bank().installPattern (8, p);

    const int version = bank().getVersion();
    drawer->selectSlot (8);
    EXPECT_TRUE (drawer->squareCutsToggle.getToggleState());
    EXPECT_FALSE (drawer->loopToggle.getToggleState());
    EXPECT_TRUE (drawer->infinityToggle.getToggleState()) << "INFINITY keeps its stored state";
    // INFINITY is disabled and faded to 0.35 alpha while LOOP is off, but its toggle state still
    // shows the stored loopSample.
    EXPECT_FALSE (drawer->infinityToggle.isEnabled()) << "INFINITY needs LOOP";
    EXPECT_NEAR (drawer->infinityToggle.getAlpha(), 0.35f, 0.005f);
    EXPECT_EQ (bank().getVersion(), version) << "showing a slot must not write it";
    EXPECT_TRUE (drawer->canvas.model.undoStack.empty());

    // Turning LOOP on commits loop, enables INFINITY at full alpha, and leaves the stored
    // loopSample set.
    drawer->loopToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (drawer->infinityToggle.isEnabled());
    EXPECT_FLOAT_EQ (drawer->infinityToggle.getAlpha(), 1.0f);
    EXPECT_TRUE (slot (8).loop);
    EXPECT_TRUE (slot (8).loopSample);
}

TEST_F (DrawerFixture, GridChoiceSetsTheCanvasGridOnly)
{
    const int divisions[] = { 1, 2, 4, 8, 16, 32 };
    const auto before = slot (0);
    const int version = bank().getVersion();

    for (int id = 1; id <= 6; ++id)
    {
        drawer->gridBox.setSelectedId (id, juce::sendNotificationSync);
        // Item indexes start at 0 while ids start at 1, hence id - 1 for both the table and the
        // item text.
        EXPECT_EQ (drawer->canvas.gridDivisions, divisions[id - 1]) << "item " << drawer->gridBox.getItemText (id - 1);
    }
    EXPECT_EQ (slot (0), before) << "the grid is not part of the pattern";
    EXPECT_EQ (bank().getVersion(), version);
}

// SEQ ON and the three knobs are tied to the processor's parameters rather than to the pattern.
// Setting a control writes its parameter, and a parameter change set elsewhere reaches the
// control.
TEST_F (DrawerFixture, SeqOnAndTheKnobsAreTheSequencersParameters)
{
    drawer->seqOnToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (raw (ParamIDs::seqEnabled), 1.0f);

    struct Case { const char* id; juce::Slider SequencerDrawer::* knob; double value; const char* caption; };
    const Case cases[] = {
        { ParamIDs::seqMomentum, &SequencerDrawer::smoothKnob, 30.0, "SMOOTH" },
        { ParamIDs::seqSpread, &SequencerDrawer::humanizeKnob, 55.0, "HUMANIZE" },
        { ParamIDs::seqRelease, &SequencerDrawer::backspinKnob, 250.0, "BACKSPIN" },
    };
    for (const auto& c : cases)
    {
        auto& knob = (*drawer).*(c.knob);
        knob.setValue (c.value, juce::sendNotificationSync);
        // The 0.5 tolerance allows for the parameter storing the knob's value with its own
        // rounding.
        EXPECT_NEAR (raw (c.id), c.value, 0.5) << c.caption;
        EXPECT_EQ (knob.getComponentID(), "mainKnob") << c.caption;
    }
    EXPECT_EQ (drawer->smoothCaption.getText(), "SMOOTH");
    EXPECT_EQ (drawer->humanizeCaption.getText(), "HUMANIZE");
    EXPECT_EQ (drawer->backspinCaption.getText(), "BACKSPIN");

    set (ParamIDs::seqMomentum, 5.0f);
    // Running the message loop for 50 ms lets the parameter change reach the knob before the
    // check.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_NEAR (drawer->smoothKnob.getValue(), 5.0, 0.05) << "the knob follows its parameter";
}

TEST_F (DrawerFixture, OwnCommitsKeepUndoButASlotChangeOrAnOutsideChangeEmptiesIt)
{
    drawer->setPatternLength (4.0f);
    drawer->setPatternLength (5.0f);
    // After two of the drawer's own commits, the timer finds the bank's version equal to the one
    // it recorded, so the undo history survives the tick.
    drawer->timerCallback();
    EXPECT_EQ (drawer->canvas.model.undoStack.size(), (size_t) 2) << "the drawer's own commits are not outside changes";
    EXPECT_TRUE (drawer->undoButton.isEnabled());
    EXPECT_FALSE (drawer->redoButton.isEnabled());

    // Undo writes the earlier length back into the bank, not only into the drawer. The redo
    // button's state is checked only after a timer tick, which refreshes the buttons.
    drawer->canvas.model.undo();
    EXPECT_FLOAT_EQ (slot (0).lengthBeats, 4.0f) << "undo commits";
    drawer->timerCallback();
    EXPECT_TRUE (drawer->redoButton.isEnabled());

    // Changing the slot empties both undo and redo, since their entries belong to the slot that
    // was shown.
    drawer->selectSlot (1);
    EXPECT_TRUE (drawer->canvas.model.undoStack.empty());
    EXPECT_TRUE (drawer->canvas.model.redoStack.empty());

    drawer->selectSlot (0);
    drawer->setPatternLength (6.0f);
    ASSERT_FALSE (drawer->canvas.model.undoStack.empty());

    // Someone else writes the shown slot (a preset load, a restored state).
    auto outside = customPattern ("Outside");
    // An install the drawer did not make raises the bank's version past the one the drawer
    // recorded. On the next tick the drawer reloads the slot, drops its undo history and records
    // the new version.
    bank().installPattern (0, outside);
    drawer->timerCallback();
    EXPECT_TRUE (drawer->canvas.model.undoStack.empty());
    EXPECT_EQ (drawer->pattern.name, "Outside");
    EXPECT_EQ (drawer->titleText, title ("Outside", "C5"));
    EXPECT_EQ (drawer->seenVersion, bank().getVersion());
}

TEST_F (DrawerFixture, ABankResetElsewhereIsShownAndTheDrawerNeverWritesItBack)
{
    drawer->selectSlot (2);
    drawer->pattern = customPattern();
    drawer->commitPattern();

    // A host restoring the state resets the bank from its own thread.
    std::thread restorer ([this] { bank().resetPatternSlots(); });
    restorer.join();

    const int version = bank().getVersion();
    // The refresh loads slot 2's reset pattern, "Forward". The unchanged version shows the drawer
    // did not write the pattern it had been showing back over the reset.
    drawer->timerCallback();
    EXPECT_EQ (drawer->pattern.name, "Forward");
    EXPECT_EQ (bank().getVersion(), version) << "refreshing must not commit";
    EXPECT_EQ (slot (2).name, "Forward");
}

TEST_F (DrawerFixture, TheTimerShowsWhichSlotPlaysAndWhereAndPurgesRetiredPatterns)
{
    // The processor publishes the playing note and its progress through atomics. Note 63 is slot
    // 3, which is not the slot shown, so the canvas playhead stays at -1, meaning none.
    processor->uiPatternNote.store (63);
    processor->uiPatternProgress.store (0.4f);
    drawer->timerCallback();
    EXPECT_EQ (drawer->keyboard.playingNote, 63);
    EXPECT_EQ (drawer->canvas.playhead, -1.0f) << "slot 3 plays, slot 0 is shown";

    drawer->selectSlot (3);
    drawer->timerCallback();
    EXPECT_FLOAT_EQ (drawer->canvas.playhead, 0.4f);

    // A playing note of -1 means nothing plays, which clears both the keyboard mark and the
    // playhead.
    processor->uiPatternNote.store (-1);
    drawer->timerCallback();
    EXPECT_EQ (drawer->keyboard.playingNote, -1);
    EXPECT_EQ (drawer->canvas.playhead, -1.0f);

    // Hidden: the timer does nothing.
    drawer->setVisible (false);
    // While the drawer is hidden the timer changes nothing, so the keyboard still shows -1
    // although 62 was published.
    processor->uiPatternNote.store (62);
    drawer->timerCallback();
    EXPECT_EQ (drawer->keyboard.playingNote, -1);
    drawer->setVisible (true);

    // Replacing a filled slot retires its pattern; younger than two seconds, it stays.
    drawer->selectSlot (0);
    // The old audio pattern's address is taken before the commit replaces it. It is only compared
    // with the retired entries and never dereferenced.
    const auto* replaced = bank().getAudioSlot (0);
    drawer->pattern = customPattern();
    drawer->commitPattern();
    // The tick right after the commit runs the purge, and the retired pattern is still younger
    // than two seconds, so it must remain in the retired list.
    drawer->timerCallback();
    const auto retired = PatternSlotBankTestAccess (bank()).retired();
    const bool kept = std::any_of (retired.begin(), retired.end(),
                                   [replaced] (const auto& r) { return r.preset == replaced; });
    EXPECT_TRUE (kept) << "a pattern the audio thread may still read was released";
}

TEST_F (DrawerFixture, APatternCommittedByTheDrawerPlaysFromItsNote)
{
    drawer->selectSlot (4);
    drawer->pattern = customPattern();
    drawer->commitPattern();
    // Slot 4 commits with note 64. The sequencer parameter is switched on so the processor plays
    // patterns at all.
    set (ParamIDs::seqEnabled, 1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // A note-on for 64 at sample 0 of the first block starts slot 4's pattern. The 20 blocks after
    // it carry no MIDI and only move playback on.
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    buffer.clear();
    processor->processBlock (buffer, midi);
    for (int i = 0; i < 20; ++i)
    {
        juce::MidiBuffer none;
        buffer.clear();
        processor->processBlock (buffer, none);
    }

    EXPECT_EQ (processor->uiPatternNote.load(), 64);
    drawer->timerCallback();
    EXPECT_EQ (drawer->keyboard.playingNote, 64);
    // The playhead is a fraction of the pattern, so once playback has moved on it lies above 0 and
    // no higher than 1.
    EXPECT_GT (drawer->canvas.playhead, 0.0f);
    EXPECT_LE (drawer->canvas.playhead, 1.0f);
}

TEST_F (DrawerFixture, UsingASegmentMakesItTheWholePatternInOneUndoStep)
{
    drawer->selectSlot (9);
    const auto before = drawer->pattern;
    // segment refers into the library's vector and is copied into expected before the comparison.
    const auto& segment = drawer->library.segments[0].preset;
    drawer->useSegment (0);

    auto expected = segment;
    EXPECT_EQ (slot (9).record, expected.record);
    // Using a segment replaces the curves but keeps the slot's note, 60 + 9 = 69.
    EXPECT_EQ (slot (9).note, 69);
    EXPECT_EQ (drawer->pattern, slot (9));
    ASSERT_EQ (drawer->canvas.model.undoStack.size(), (size_t) 1);

    // Slot 9 started unfilled, so the undo commits the placeholder's curves, and that commit
    // renames it "Custom", as in AnEmptyNameOrTheEmptyPatternsNameIsCommittedAsCustom.
    drawer->canvas.model.undo();
    EXPECT_EQ (slot (9).record, before.record);
    EXPECT_EQ (slot (9).name, "Custom") << "undo commits the slot's previous curves";

    // An index outside the library changes nothing, and its placement width is 0, so no drop hint
    // is drawn for it.
    drawer->useSegment (100000);
    EXPECT_EQ (slot (9).record, before.record) << "an index outside the library does nothing";
    EXPECT_EQ (drawer->canvas.maxPlacementWidth (100000, 0.2f), 0.0f);
}

TEST_F (DrawerFixture, ASegmentDroppedOnTheCanvasIsPlacedCommittedAndEndsWithOneUndoStep)
{
    drawer->selectSlot (0);
    const auto before = slot (0);
    ASSERT_TRUE (drawer->canvas.onSegmentDropped != nullptr);

    // The drop hint: what is left of the pattern, or the segment's own length if shorter.
    const float segmentBeats = drawer->library.segments[1].preset.lengthBeats;
    // The hint is the smaller of what is left of the pattern after the start (1 - 0.5 = 0.5) and
    // the segment's length as a fraction of the pattern's. A start of 1.5 lies past the end and
    // leaves 0.
    EXPECT_FLOAT_EQ (drawer->canvas.maxPlacementWidth (1, 0.5f), std::min (0.5f, segmentBeats / before.lengthBeats));
    EXPECT_FLOAT_EQ (drawer->canvas.maxPlacementWidth (1, 1.5f), 0.0f);

    // A drop begins a placement that stays editable on the canvas, and the placed segment is
    // already committed with one undo step.
    drawer->canvas.onSegmentDropped (1, 0.5f);
    EXPECT_TRUE (drawer->placement.placementActive);
    EXPECT_TRUE (drawer->canvas.placementVisible);
    EXPECT_EQ (slot (0), drawer->pattern) << "the placed segment is committed at once";
    EXPECT_NE (slot (0).record, before.record);
    EXPECT_EQ (drawer->canvas.model.undoStack.size(), (size_t) 1);

    // Resizing the placement commits again each time but folds into the drop's single undo step.
    drawer->canvas.onPlacementResized (0.25f, 2.0f);
    EXPECT_EQ (slot (0), drawer->pattern);
    EXPECT_EQ (drawer->canvas.model.undoStack.size(), (size_t) 1) << "resizing adds no undo step";

    // Ending the placement hides it and keeps what it placed in the slot.
    drawer->canvas.onPlacementCancelled();
    EXPECT_FALSE (drawer->placement.placementActive);
    EXPECT_FALSE (drawer->canvas.placementVisible);
    EXPECT_EQ (slot (0), drawer->pattern) << "the placed segment stays";

    // One undo takes back the drop and the resize together, restoring both the curves and the
    // name.
    drawer->canvas.model.undo();
    EXPECT_EQ (slot (0).record, before.record);
    EXPECT_EQ (slot (0).name, before.name);
}

TEST_F (DrawerFixture, ChangingTheSlotEndsAPlacement)
{
    // A drop at start 0 with segment 0 is used only to have a placement active before the slot
    // changes.
    drawer->canvas.onSegmentDropped (0, 0.0f);
    ASSERT_TRUE (drawer->placement.placementActive);
    drawer->selectSlot (2);
    EXPECT_FALSE (drawer->placement.placementActive);
    EXPECT_FALSE (drawer->canvas.placementVisible);
    EXPECT_FALSE (drawer->canvas.placementEditing);
}

TEST_F (DrawerFixture, PlusSegSavesTheEditedPatternAsANewUserSegment)
{
    drawer->selectSlot (4);
    drawer->pattern = customPattern ("Wobble");
    drawer->commitPattern();
    const auto builtIn = drawer->library.segments.size();

    // + SEG writes the drawer's current pattern as a new user file and lists it first. The status
    // repeats the name in capitals.
    drawer->saveSegmentButton.onClick();
    EXPECT_EQ (drawer->statusText, "SAVED AS SEGMENT  -  WOBBLE");
    ASSERT_EQ (drawer->library.segments.size(), builtIn + 1);
    EXPECT_TRUE (drawer->library.segments[0].isUser);
    EXPECT_EQ (drawer->library.segments[0].preset.name, "Wobble");
    EXPECT_EQ (drawer->library.segments[0].preset.record, drawer->pattern.record);

    drawer->saveSegmentButton.onClick();
    // The second save of the same name creates a second file rather than overwriting the first, so
    // the folder then holds two files.
    EXPECT_EQ (drawer->library.segments.size(), builtIn + 2) << "a second save never replaces the first";
    EXPECT_EQ (segmentFolder.getNumberOfChildFiles (juce::File::findFiles), 2);
    // The button is laid out to the right of the segment strip, never over it.
    EXPECT_TRUE (drawer->saveSegmentButton.getBounds().getX() >= drawer->segmentBank.getRight());
}

TEST_F (DrawerFixture, PlusSegSaysWhyNothingWasSaved)
{
    // The segment folder's place is taken by a plain file: nothing can be written there.
    destroyDrawer();
    segmentFolder.deleteRecursively();
    ASSERT_TRUE (segmentFolder.replaceWithText ("not a folder"));
    makeDrawer();

    const auto before = drawer->library.segments.size();
    drawer->saveSegmentButton.onClick();
    EXPECT_EQ (drawer->statusText, "NO SEGMENT FOLDER  -  A FILE IS IN THE WAY");
    EXPECT_EQ (drawer->library.segments.size(), before);
    // The failed save leaves the blocking file as it was, and the test deletes it so the fixture's
    // cleanup finds no stray file.
    EXPECT_EQ (segmentFolder.loadFileAsString(), "not a folder");
    segmentFolder.deleteFile();
}

// A segment folder that is a link (a synced place): + SEG saves through it, and what it reports
// as saved is on the strip.
TEST_F (DrawerFixture, PlusSegIntoALinkedSegmentFolderSavesAndListsTheSegment)
{
    destroyDrawer();
    segmentFolder.deleteRecursively();
    const auto real = scratch.getChildFile ("synced");
    ASSERT_TRUE (real.createDirectory().wasOk());
    ASSERT_TRUE (real.getChildFile ("Older.korvanepreset").replaceWithText ("<KorvanePattern name=\"Older\"/>"));
    // The link is created at the fixture's folder path and points at the real folder, so
    // everything the library reads and writes goes through the link.
    ASSERT_TRUE (real.createSymbolicLink (segmentFolder, false));
    makeDrawer();
    ASSERT_TRUE (drawer->library.segments[0].isUser) << drawer->statusText;
    EXPECT_EQ (drawer->library.segments[0].preset.name, "Older");

    drawer->selectSlot (1);
    drawer->pattern = customPattern ("Synced");
    drawer->commitPattern();
    drawer->saveSegmentButton.onClick();
    EXPECT_EQ (drawer->statusText, "SAVED AS SEGMENT  -  SYNCED");
    // The earlier file "Older" stays at index 0, so the new save is expected at index 1.
    ASSERT_TRUE (drawer->library.segments[1].isUser);
    EXPECT_EQ (drawer->library.segments[1].preset.name, "Synced");
    EXPECT_TRUE (real.getChildFile ("Synced.korvanepreset").existsAsFile());
}

// Segment file failures in words the user can act on: the file's name (not its path) and the
// reason in a few words.
TEST_F (DrawerFixture, UnreadableUserSegmentsAreNamedWithTheirReasonWhenTheDrawerOpens)
{
    destroyDrawer();
    segmentFolder.createDirectory();
    // A file that is not XML is left out of the strip, and the status names it by file name with
    // the reason.
    ASSERT_TRUE (segmentFolder.getChildFile ("broken.korvanepreset").replaceWithText ("<<< not a pattern"));
    makeDrawer();
    EXPECT_EQ (drawer->statusText, "LEFT OUT  -  NOT VALID XML: broken.korvanepreset");

    destroyDrawer();
    ASSERT_TRUE (segmentFolder.getChildFile ("empty.korvanepreset").replaceWithText (""));
    ASSERT_TRUE (segmentFolder.getChildFile ("good.korvanepreset").replaceWithText ("<KorvanePattern name=\"Good\"/>"));
    makeDrawer();
    // With two unreadable files (the empty one fails too), the status names one and counts the
    // rest as "+1 MORE". The readable file is still listed.
    EXPECT_EQ (drawer->statusText, "LEFT OUT (+1 MORE)  -  NOT VALID XML: broken.korvanepreset");
    EXPECT_EQ (drawer->library.segments[0].preset.name, "Good") << "the readable one is listed";
}

TEST_F (DrawerFixture, ASegmentFolderThatCannotBeCreatedSaysSo)
{
    destroyDrawer();
    // A plain file sits at the folder's path, so the folder cannot be created.
    ASSERT_TRUE (segmentFolder.replaceWithText ("a file where the folder belongs"));
    makeDrawer();
    EXPECT_EQ (drawer->statusText, "NO SEGMENT FOLDER  -  A FILE IS IN THE WAY");
    segmentFolder.deleteFile();

    // A folder whose parent is a file.
    destroyDrawer();
    const auto parent = segmentFolder.getSiblingFile (segmentFolder.getFileName() + "-file");
    ASSERT_TRUE (parent.replaceWithText ("x"));
    // The fixture's folder path is pointed inside a file, so makeDrawer and any later use see a
    // folder whose parent cannot hold one.
    segmentFolder = parent.getChildFile ("Segments");
    makeDrawer();
    EXPECT_EQ (drawer->statusText, "NO SEGMENT FOLDER  -  A FILE IS IN THE WAY");
    parent.deleteFile();
}

TEST_F (DrawerFixture, AFailedDeleteSegmentSaysWhyInTheStatusLine)
{
    destroyDrawer();
    segmentFolder.createDirectory();
    const auto file = segmentFolder.getChildFile ("Keep Me.korvanepreset");
    ASSERT_TRUE (file.replaceWithText ("<KorvanePattern name=\"Keep\"/>"));
    makeDrawer();
    ASSERT_TRUE (drawer->library.segments[0].isUser);

    // Between the listing and the choice, the file's place is taken by a folder.
    ASSERT_TRUE (file.deleteFile());
    // A non-empty folder now sits where the listed file was, so the delete cannot remove it as a
    // file.
    ASSERT_TRUE (file.createDirectory());
    ASSERT_TRUE (file.getChildFile ("inside").replaceWithText ("x"));

    // The menu choice is applied directly to tile 0, as if the user had picked delete on it.
    SegmentPlacement::applySegmentMenuChoice (SegmentPlacement::deleteItem, 0, &drawer->placement);
    EXPECT_EQ (drawer->statusText, "COULD NOT DELETE  -  NOT A PLAIN FILE: Keep Me.korvanepreset");
    EXPECT_TRUE (file.isDirectory());

    // A delete that works says nothing but leaves the tile gone.
    ASSERT_TRUE (file.deleteRecursively());
    ASSERT_TRUE (file.replaceWithText ("<KorvanePattern name=\"Keep\"/>"));
    // The restored file is read back into the library, and the status is cleared so the check
    // below can show that a successful delete writes no status.
    drawer->rebuildSegmentLibrary();
    ASSERT_TRUE (drawer->library.segments[0].isUser);
    drawer->setStatus ({});
    SegmentPlacement::applySegmentMenuChoice (SegmentPlacement::deleteItem, 0, &drawer->placement);
    EXPECT_FALSE (file.exists());
    // Tile 0 is no longer a user segment, so the deleted file's tile has gone from the strip.
    EXPECT_FALSE (drawer->library.segments[0].isUser);
    EXPECT_EQ (drawer->statusText, "");
}

//==============================================================================
// A host may run under a locale that writes decimal commas ("1,5"): the segment files must
// read back the same there. The locale is made for the test with localedef into a folder of
// its own (LOCPATH), from the definitions of Debian's `locales` package.

namespace
{
    // Builds a de_DE.UTF-8 locale into a scratch folder of its own and switches the process to it
    // on request. problem keeps the first thing that went wrong, so the test can report it and
    // stop.
    struct DecimalCommaLocale
    {
        // scratch is declared before folder because members are initialised in declaration order
        // and folder reads scratch.
        const ScratchFolder scratch { "korvane-locale" };
        const juce::File folder = scratch.getFile();
        juce::String problem;

        DecimalCommaLocale()
        {
            juce::ChildProcess localedef;
            const auto target = folder.getChildFile ("de_DE.UTF-8").getFullPathName();

            // -c makes localedef write the locale even when it warns. Its exit status is never
            // read, so success is judged only by the file checked below.
            if (! localedef.start (juce::StringArray { "localedef", "-c", "-i", "de_DE", "-f", "UTF-8", target }))
                problem = "localedef could not be started";
            else
            {
                // Reading all output lets localedef run to its end before the file check, and the
                // output is kept for the failure message.
                const auto output = localedef.readAllProcessOutput();
                if (! folder.getChildFile ("de_DE.UTF-8").getChildFile ("LC_NUMERIC").existsAsFile())
                    problem = "localedef made no de_DE.UTF-8 locale: " + output;
            }
        }

        ~DecimalCommaLocale()
        {
            // Both the C and the C++ locale go back to "C" and LOCPATH is removed, so later tests
            // in the same process do not run under the comma locale.
            std::setlocale (LC_ALL, "C");
            std::locale::global (std::locale::classic());
            unsetenv ("LOCPATH");
        }

        // Makes it the process's locale, C and C++ alike, as a host would.
        bool enter()
        {
            // LOCPATH must be set before setlocale so the C library looks for the locale in the
            // scratch folder.
            setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);

            if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
            {
                problem = "setlocale refused de_DE.UTF-8 from " + folder.getFullPathName();
                return false;
            }

            // Formatting 1.5 through snprintf proves the C locale really writes a comma. A locale
            // that still wrote "1.5" would make the test pass without testing anything.
            std::locale::global (std::locale ("de_DE.UTF-8"));
            char text[16];
            std::snprintf (text, sizeof (text), "%.1f", 1.5);
            if (juce::String (text) != "1,5")
            {
                problem = "the locale writes 1.5 as " + juce::String (text);
                return false;
            }
            return true;
        }
    };
}

// Under a comma locale, a saved segment must still write its numbers with a point and read back to
// exactly the saved pattern, both from the library that saved it and from a fresh read of the
// folder.
TEST_F (DrawerFixture, PlusSegReadsBackTheSamePatternUnderADecimalCommaLocale)
{
    DecimalCommaLocale locale;
    ASSERT_TRUE (locale.problem.isEmpty()) << locale.problem
        << " (the definitions come from Debian's package `locales`, which scripts/setup.sh installs)";
    ASSERT_TRUE (locale.enter()) << locale.problem;

    drawer->selectSlot (4);
    drawer->pattern = customPattern ("Comma");
    drawer->pattern.lengthBeats = 1.5f;
    drawer->pattern.startPos = 0.125f;
    // The values include a fraction with many digits, values outside 0 to 1 and a negative one, so
    // lost precision or a dropped sign would show in the comparison.
    drawer->pattern.record = { point (0.0f, 0.1f), point (0.3333333f, 1.25f), point (1.0f, -0.75f) };
    drawer->pattern.fader = { point (0.0f, 1.0f), point (0.62f, 0.0f) };
    drawer->commitPattern();
    const auto saved = drawer->pattern;

    drawer->saveSegmentButton.onClick();
    ASSERT_TRUE (drawer->library.segments[0].isUser) << drawer->statusText;

    const auto file = juce::File (drawer->library.segments[0].filePath);
    // The file must hold "1.5" with a point, so a file written under one locale reads the same
    // under any other.
    EXPECT_TRUE (file.loadFileAsString().contains ("lengthBeats=\"1.5\"")) << file.loadFileAsString();

    auto back = drawer->library.segments[0].preset;
    // A segment does not keep a slot's note, so the saved note is copied over before the whole
    // patterns are compared.
    back.note = saved.note;
    EXPECT_EQ (back, saved) << "read back: " << ::testing::PrintToString (back.record) << "\nsaved: " << ::testing::PrintToString (saved.record);

    // A fresh read of the folder, as the next start of the plug-in does, under the same locale.
    SegmentLibrary again (segmentFolder);
    again.rebuild();
    ASSERT_TRUE (again.segments[0].isUser);
    EXPECT_EQ (again.segments[0].preset.record, saved.record);
    EXPECT_EQ (again.segments[0].preset.lengthBeats, 1.5f);
}
