/*
 * Tests the editor's lifetime, from the state and texts it opens with and its resize limits at a
 * fixed aspect ratio. They also cover what closing or losing focus must release in the processor:
 * an armed or running take, held cut keys, a held disc. Most tests use EditorFixture's editor,
 * processor and access, and close the window by resetting editor, then inspect only the processor.
 * One test builds two processors with their own editors to show that pages, status texts,
 * parameters and look and feel stay per instance.
 */
#include "common/EditorTestKit.h"

#include "look/StyleContract.h"

#include <cmath>

using editortest::EditorFixture;
using editortest::str;

TEST_F (EditorFixture, OpensAtDefaultSizeOnThePlatterPageWithEveryTextSet)
{
    ASSERT_NE (editor, nullptr) << "createEditor must build the window's own class";
    EXPECT_EQ (editor->getWidth(), 1040);
    EXPECT_EQ (editor->getHeight(), 760);
    EXPECT_FALSE (access.settingsOpen() || access.recorderOpen() || access.sequencerOpen());
    EXPECT_EQ (access.currentPage(), 0);
    EXPECT_FLOAT_EQ (access.mainPageAlpha(), 1.0f);

    // The timer's first tick ran inside the constructor: no text waits for a later tick.
    struct Case { const char* what; juce::String shown, expected; };
    // The texts are read before any tick is called, so each must already be set when the
    // constructor returns.
    const Case cases[] = {
        { "trigger mode", access.triggerModeToggle().getButtonText(), "RETRIGGER" },
        { "motor", access.motorToggle().getButtonText(), "MOTOR" },
        { "platter chip", access.platterCaption().getText(), "DRIVEN" },
        { "recorder status", access.recorderStatusLabel().getText(), "NO TAKE" },
        { "REC", access.recButton().getButtonText(), "REC" },
        { "main cut key", access.cutKeyButton().getButtonText(), "X" },
        { "cut key 2", access.extraCutKeyButton (0).getButtonText(), "C" },
        { "cut key 3", access.extraCutKeyButton (1).getButtonText(), "V" },
        { "MIDI learn", access.learnMidiCutButton().getButtonText(), "LEARN MIDI CUT" },
        { "learned binding", access.learnedBindingLabel().getText(), "OFF" },
        { "BPM", access.bpmValueLabel().getText(), "130.00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.shown, c.expected) << c.what;

    for (auto* c : access.platterPage())
        EXPECT_TRUE (c->isVisible()) << "PLATTER page control " << c->getName() << " " << str (c->getBounds());
    for (auto* c : access.performancePage())
        EXPECT_FALSE (c->isVisible()) << "PERFORMANCE control shown at " << str (c->getBounds());
    for (auto* c : access.recorderPage())
        EXPECT_FALSE (c->isVisible()) << "RECORDER control shown at " << str (c->getBounds());
    EXPECT_FALSE (access.sequencerDrawer()->isVisible());
    EXPECT_FALSE (access.helpOverlay()->isVisible());
    EXPECT_FALSE (access.creditsOverlay()->isVisible());
    EXPECT_TRUE (editor->isTimerRunning());
    // 16 ms gives 1000 / 16 = 62.5 timer callbacks a second.
    EXPECT_EQ (editor->getTimerInterval(), 16);
}

TEST_F (EditorFixture, ResizesOnlyWithinTheLimitsAtTheFixedAspectRatio)
{
    const double ratio = 1040.0 / 760.0;
    struct Case { int w, h, expectedW, expectedH; };
    // -1 marks cases checked only against the limits and the ratio; e.g. 880 x 643 passes the
    // ratio, since 1.3684 x 643 = 879.9, within 1 of 880.
    const Case cases[] = {
        { 1040, 760, 1040, 760 },   // the default stays
        { 1560, 1140, 1560, 1140 }, // the largest
        { 880, 643, 880, 643 },     // the smallest
        { 3000, 2000, 1560, 1140 }, // too large both ways
        { 400, 300, 880, 643 },     // too small both ways
        { 1300, 760, -1, -1 },      // wider only: the ratio decides
        { 1040, 1000, -1, -1 },     // taller only
        { 1200, 800, -1, -1 },
        { 900, 1100, -1, -1 },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the default bounds, so no result depends on where the previous
        // case left the editor.
        editor->setBounds (0, 0, 1040, 760);
        editor->setBoundsConstrained ({ 0, 0, c.w, c.h });
        const int w = editor->getWidth(), h = editor->getHeight();
        const auto proposed = std::to_string (c.w) + " x " + std::to_string (c.h);

        EXPECT_GE (w, 880) << proposed << " gave " << w << " x " << h;
        EXPECT_LE (w, 1560) << proposed << " gave " << w << " x " << h;
        EXPECT_GE (h, 643) << proposed << " gave " << w << " x " << h;
        EXPECT_LE (h, 1140) << proposed << " gave " << w << " x " << h;
        // One pixel of slack allows for rounding to whole pixels at the fixed ratio.
        EXPECT_LE (std::abs ((double) w - ratio * (double) h), 1.0) << proposed << " gave " << w << " x " << h << ", off the ratio";
        if (c.expectedW > 0)
        {
            EXPECT_EQ (w, c.expectedW) << proposed;
            EXPECT_EQ (h, c.expectedH) << proposed;
        }
    }

    // The corner resizer works through the same rules.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), ratio, 1e-9);
    EXPECT_EQ (constrainer->getMinimumWidth(), 880);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1140);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (EditorFixture, ClosingWithAnArmedTakeCancelsItAndReleasesAHeldCut)
{
    processor->take.requestArm (4.0f);
    ASSERT_EQ (processor->take.command.load(), (int) TakeCommand::arm);

    // 'x' is the main cut key, shown as X on its button.
    ASSERT_TRUE (access.press (juce::KeyPress ('x')));
    ASSERT_TRUE (processor->keyCutHeld.load()) << "the cut key must hold the cut while the window is open";

    // No block runs between the close and the check, so the editor's destruction itself must turn
    // the arm into a cancel.
    editor.reset();

    EXPECT_EQ (processor->take.command.load(), (int) TakeCommand::cancel)
        << "the take armed from the closed window must be dropped on the next block";
    EXPECT_FALSE (processor->keyCutHeld.load()) << "a cut held when the window closed stays held for ever";
}

TEST_F (EditorFixture, ClosingWhileATakeRecordsCancelsItInTheNextBlock)
{
    // Two blocks around requestStart take the take out of idle, as the ASSERT confirms before the
    // window closes.
    processor->prepareToPlay (48000.0, 256);
    processor->take.requestArm (4.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    processor->take.requestStart();
    processor->processBlock (buffer, midi);
    ASSERT_NE (processor->take.getState(), TakeState::idle);

    editor.reset();
    // The cancel takes effect only in this block after the close.
    processor->processBlock (buffer, midi);

    EXPECT_EQ (processor->take.getState(), TakeState::idle) << "the take went on after its window closed";
}

TEST (EditorInstances, TwoEditorsOfTwoProcessorsShareNoPageNorStatus)
{
    // Both processors are built without a fixture, so JUCE is set up here first.
    host::initialiseJuce();
    auto first = std::make_unique<KorvaneAudioProcessor>();
    auto second = std::make_unique<KorvaneAudioProcessor>();
    {
        auto editorA = EditorFixture::makeEditor (*first);
        auto editorB = EditorFixture::makeEditor (*second);
        KorvaneEditorTestAccess a (*editorA), b (*editorB);

        editortest::click (a.settingsButton());
        // Both clocks report the same time, so differences between the windows cannot come from
        // time.
        a.setClock ([] { return 5000.0; });
        b.setClock ([] { return 5000.0; });
        a.exportFinished ("Recorder export is already in progress.", {});
        a.speedKnob().setValue (2.0, juce::sendNotificationSync);
        // Lets queued messages and timer callbacks run for 30 ms before the two windows are
        // compared.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

        EXPECT_TRUE (a.settingsOpen());
        EXPECT_FALSE (b.settingsOpen()) << "a page opened in one window opened in the other";
        EXPECT_EQ (a.recorderStatusLabel().getText(), "Recorder export is already in progress.");
        EXPECT_EQ (b.recorderStatusLabel().getText(), "NO TAKE");
        EXPECT_NEAR (first->parameters.getRawParameterValue ("speed")->load(), 2.0f, 0.01f);
        // The second instance still has speed 1.0 while the first moved to 2.0.
        EXPECT_NEAR (second->parameters.getRawParameterValue ("speed")->load(), 1.0f, 1e-6f) << "the knob moved the other instance";
        EXPECT_NEAR (b.speedKnob().getValue(), 1.0, 1e-6);
        EXPECT_NE (&a.speedKnob().getLookAndFeel(), &b.speedKnob().getLookAndFeel()) << "each window owns its look and feel";

        // A is destroyed while B stays, so B's next tick must not rely on anything A owned.
        editorA.reset();
        // The other window keeps working after the first has closed.
        b.tick();
        EXPECT_EQ (b.platterCaption().getText(), "DRIVEN");
    }
    // The editors live in the inner block, so both are destroyed before their processors are
    // reset.
    first.reset();
    second.reset();
}

TEST_F (EditorFixture, ReopeningStartsFreshButShowsTheParametersAgain)
{
    editortest::click (access.settingsButton());
    access.speedKnob().setValue (-2.5, juce::sendNotificationSync);
    editor.reset();

    // A new editor opens with settings closed but reads the speed of -2.5 back from the
    // processor's parameters.
    editor = makeEditor (*processor);
    KorvaneEditorTestAccess again (*editor);
    EXPECT_FALSE (again.settingsOpen());
    EXPECT_NEAR (again.speedKnob().getValue(), -2.5, 0.01);
}

namespace
{
// A press on the disc's centre with the given buttons, as the platter receives it.
void pressDisc (PlatterComponent& platter, bool right)
{
    // The global modifiers are set as well as the event's, and stay set until the test clears
    // them; right adds the right button to the left one.
    const juce::ModifierKeys mods (juce::ModifierKeys::leftButtonModifier | (right ? juce::ModifierKeys::rightButtonModifier : 0));
    juce::ModifierKeys::currentModifiers = mods;
    const auto centre = platter.getLocalBounds().getCentre().toFloat();
    const auto t = juce::Time::getCurrentTime();
    // Calls mouseDown directly at the disc's centre, with one click and the same time and position
    // as press and event.
    platter.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                                         juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &platter, &platter, t,
                                         centre, t, 1, false));
}
}

TEST_F (EditorFixture, ClosingWhileTheDiscIsHeldLetsGoOfIt)
{
    pressDisc (access.platter(), true);
    ASSERT_TRUE (access.platter().isGrabbing());
    ASSERT_GT (raw ("mouseTouch"), 0.5f);

    editor.reset();
    // Cleared only after the close, so the editor's destruction ran with the buttons still
    // reported down.
    juce::ModifierKeys::currentModifiers = {};

    EXPECT_LT (raw ("mouseTouch"), 0.5f) << "the disc stays held after its window closed";
    EXPECT_LT (raw ("mouseCut"), 0.5f) << "the right-button cut stays on after its window closed";
    EXPECT_NEAR (raw ("handSpeed"), 0.0f, 1e-6f);
}

TEST_F (EditorFixture, LosingTheFocusLetsGoOfTheDiscAndTheKeys)
{
    pressDisc (access.platter(), false);
    ASSERT_TRUE (access.platter().isGrabbing());
    ASSERT_TRUE (access.press (juce::KeyPress ('c')));

    access.loseFocus();
    juce::ModifierKeys::currentModifiers = {};

    EXPECT_FALSE (access.platter().isGrabbing());
    EXPECT_LT (raw ("mouseTouch"), 0.5f);
    EXPECT_FALSE (processor->keyCutHeld.load());
    // heldCutKeys must be 0, so the 'c' press from the extra cut key is released along with the
    // main cut.
    EXPECT_EQ (access.heldCutKeys(), 0);
}
