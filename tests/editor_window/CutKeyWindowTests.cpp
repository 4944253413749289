// The editor in a real window, with real keys from the X server: the cut keys are held through
// the desktop's key state, not only through key events. Needs an X display with a window
// manager: xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'twm & sleep 0.5; ./tests_editor_window'
// Skips itself when there is no display or no xdotool.
#include "common/RealWindow.h"
#include "editor/EditorTestKit.h"

namespace
{
using namespace realwindow;

struct WindowedEditor : ::testing::Test
{
    void SetUp() override
    {
        KORVANE_REQUIRE_WINDOWS (true);

        host::initialiseJuce();
        processor = std::make_unique<KorvaneAudioProcessor>();
        editor.reset (dynamic_cast<KorvaneAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        access = std::make_unique<KorvaneEditorTestAccess> (*editor);

        // As a host does: the editor inside the host's own top-level window.
        window.setBounds (60, 60, editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        window.toFront (true);
        // twm's focus follows the pointer.
        xdotool ("mousemove 400 300");
        pump (200);
        editor->grabKeyboardFocus();
        ASSERT_TRUE (pumpUntil ([this] { return editor->hasKeyboardFocus (true); })) << "the window never got the focus";
    }

    void TearDown() override
    {
        xdotool ("keyup x keyup c keyup v keyup m");
        access.reset();
        editor.reset();
        window.removeFromDesktop();
        processor.reset();
        pump (20);
    }

    bool cutHeld() { return processor->keyCutHeld.load(); }

    juce::Component window;
    std::unique_ptr<KorvaneAudioProcessor> processor;
    std::unique_ptr<KorvaneAudioProcessorEditor> editor;
    std::unique_ptr<KorvaneEditorTestAccess> access;
};
}

TEST_F (WindowedEditor, HeldKeyCutsUntilItIsReleased)
{
    ASSERT_FALSE (cutHeld());
    xdotool ("keydown x");
    EXPECT_TRUE (pumpUntil ([this] { return cutHeld(); })) << "holding X did not cut";
    pump (100);  // several timer polls while the key stays down
    EXPECT_TRUE (cutHeld()) << "the poll dropped a key that is still held";
    EXPECT_EQ (access->heldCutKeys(), 1);

    xdotool ("keyup x");
    EXPECT_TRUE (pumpUntil ([this] { return ! cutHeld(); })) << "releasing X left the cut on";

    xdotool ("keydown v");
    EXPECT_TRUE (pumpUntil ([this] { return access->heldCutKeys() == 4; })) << "cut key 3";
    xdotool ("keyup v");
    EXPECT_TRUE (pumpUntil ([this] { return ! cutHeld(); }));
}

TEST_F (WindowedEditor, ControlHeldWithTheKeyDoesNotCut)
{
    xdotool ("keydown ctrl keydown x");
    pump (150);
    EXPECT_FALSE (cutHeld()) << "Ctrl+X cut the sound";
    xdotool ("keyup x keyup ctrl");
    pump (50);
}

TEST_F (WindowedEditor, TypingTheTempoNeverCuts)
{
    auto& label = access->bpmValueLabel();
    label.showEditor();
    auto* text = label.getCurrentTextEditor();
    ASSERT_NE (text, nullptr);
    text->grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([text] { return text->hasKeyboardFocus (false); }));

    xdotool ("keydown x");
    pump (150);
    EXPECT_FALSE (cutHeld()) << "an X typed into the BPM field cut the sound";
    xdotool ("keyup x");
    pump (30);

    // Its focus underline rises while it is being typed in.
    EXPECT_TRUE (pumpUntil ([text] { return (double) text->getProperties().getWithDefault ("focusProgress", 0.0) > 0.99; }));
}

TEST_F (WindowedEditor, CapturingAKeyTakesTheNextKeyPress)
{
    editortest::click (access->extraCutKeyButton (1));
    ASSERT_EQ (access->captureSlot(), 2);
    pumpUntil ([this] { return editor->hasKeyboardFocus (false); });

    xdotool ("key m");
    EXPECT_TRUE (pumpUntil ([this] { return access->captureSlot() == -1; })) << "the key never reached the capture";
    EXPECT_EQ (juce::roundToInt (processor->parameters.getRawParameterValue ("cutKey3Code")->load()), 'm');
    EXPECT_EQ (access->extraCutKeyButton (1).getButtonText(), "M");
    EXPECT_FALSE (cutHeld()) << "the captured key also cut";
}
