// The editor in a real window, with real keys from the X server: the cut keys are held through
// the desktop's key state, not only through key events. Needs an X display with a window manager:
// bash scripts/with-display.sh build/tests/korvane_wm_check build/tests/tests_editor_window
// Skips itself when there is no display or no xdotool.
#include "EditorHostWindow.h"

#include "common/ScratchFolder.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace realwindow;

struct WindowedEditor : EditorHostWindow
{
    void SetUp() override
    {
        EditorHostWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;

        editor->grabKeyboardFocus();
        ASSERT_TRUE (pumpUntil ([this] { return editor->hasKeyboardFocus (true); })) << "the window never got the focus";
    }

    void TearDown() override
    {
        xdotool ("keyup x keyup c keyup v keyup m");
        EditorHostWindow::TearDown();
    }

    bool cutHeld() { return processor->keyCutHeld.load(); }

    // Pumps for `ms` in 1 ms steps and counts the steps at which the cut was open.
    int stepsOpen (int ms)
    {
        int open = 0;
        for (int i = 0; i < ms; ++i)
        {
            pump (1);
            if (! cutHeld())
                ++open;
        }
        return open;
    }

    // Reads the cut flag every 100 us on its own thread, as the audio thread reads it once per
    // chunk, and counts the reads that found it open: the message loop alone could run a focus
    // change and the next poll in one go and never see the gap between them.
    struct CutWatcher : juce::Thread
    {
        explicit CutWatcher (std::atomic<bool>& f) : juce::Thread ("cut watcher"), flag (f) { startThread(); }
        ~CutWatcher() override { stopThread (1000); }
        void run() override
        {
            while (! threadShouldExit())
            {
                if (! flag.load())
                    openReads.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        }
        std::atomic<bool>& flag;
        std::atomic<int> openReads { 0 };
    };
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

namespace
{
// Another top-level window of the process, away from the editor's: the X server moves the
// focus to it as it would to any other program's window.
struct OtherWindow : juce::Component
{
    OtherWindow()
    {
        setWantsKeyboardFocus (true);
        setBounds (200, 880, 300, 100);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }
    ~OtherWindow() override { removeFromDesktop(); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    // Gives it the keyboard focus through the X server, not through JUCE.
    void takeFocusThroughTheServer()
    {
        const auto id = (juce::uint64) (juce::pointer_sized_uint) getWindowHandle();
        xdotool ("windowfocus --sync " + juce::String (id));
    }
};
}

TEST_F (WindowedEditor, HeldKeyStaysHeldWhileTheFocusMovesAmongTheEditorsChildren)
{
    xdotool ("keydown x");
    ASSERT_TRUE (pumpUntil ([this] { return cutHeld(); })) << "holding X did not cut";

    struct Case { const char* name; juce::Component& target; };
    const Case cases[] = {
        { "the REVERSE toggle", access->reverseToggle() },
        { "the disc", access->platter() },
        { "the SETTINGS button", access->settingsButton() },
    };

    for (const auto& c : cases)
    {
        // Each move starts from the editor itself holding the focus.
        editor->grabKeyboardFocus();
        ASSERT_TRUE (pumpUntil ([this] { return editor->hasKeyboardFocus (false); })) << c.name;
        ASSERT_EQ (stepsOpen (40), 0) << c.name << ": the cut opened before the click";

        // The click moves the focus; meanwhile the cut must never open, not even until the next poll.
        int open = 0;
        {
            CutWatcher watcher (processor->keyCutHeld);
            clickOn (c.target);
            pumpUntil ([&] { return c.target.hasKeyboardFocus (false); }, 400);
            pump (60);
            open = watcher.openReads.load();
        }
        ASSERT_TRUE (c.target.hasKeyboardFocus (false)) << c.name << " never took the focus: the case shows nothing";
        EXPECT_EQ (open, 0) << "the cut opened (" << open << " reads of about 0.1 ms) while the focus moved to " << c.name;
        EXPECT_EQ (access->heldCutKeys(), 1) << c.name;
        EXPECT_FALSE (access->platter().isGrabbing()) << c.name << ": the click's release lets go of the disc";
    }

    xdotool ("keyup x");
    EXPECT_TRUE (pumpUntil ([this] { return ! cutHeld(); })) << "releasing X left the cut on";
}

TEST_F (WindowedEditor, FocusLeavingTheWindowReleasesTheHeldKeysWhereverItWas)
{
    struct Case { const char* name; juce::Component* focusHolder; };
    const Case cases[] = {
        { "the editor", editor.get() },
        { "the REVERSE toggle", &access->reverseToggle() },
        { "the disc", &access->platter() },
    };

    for (const auto& c : cases)
    {
        const auto input = takeInput (window, restingPoint);
        ASSERT_TRUE (input.empty()) << c.name << ": " << input;
        c.focusHolder->grabKeyboardFocus();
        ASSERT_TRUE (pumpUntil ([&] { return c.focusHolder->hasKeyboardFocus (false); })) << c.name;

        xdotool ("keydown x");
        ASSERT_TRUE (pumpUntil ([this] { return cutHeld(); })) << c.name << ": holding X did not cut";

        OtherWindow other;
        pump (100);
        other.takeFocusThroughTheServer();
        ASSERT_TRUE (pumpUntil ([&] { return ! editor->hasKeyboardFocus (true); })) << c.name << ": the focus never left";

        // Released at once, by the focus change itself rather than a later poll.
        EXPECT_FALSE (cutHeld()) << c.name;
        EXPECT_EQ (access->heldCutKeys(), 0) << c.name;
        EXPECT_EQ (stepsOpen (60), 60) << c.name << ": the cut came back while the focus was elsewhere";

        xdotool ("keyup x");
        pump (30);
    }
}

TEST_F (WindowedEditor, DiscHeldByTheRealPointerIsLetGoWhenTheWindowLosesTheFocus)
{
    auto& platter = access->platter();
    auto* touch = processor->parameters.getRawParameterValue ("mouseTouch");

    // A press on the disc with the real pointer: the disc takes the focus and holds the platter.
    const auto centre = platter.getScreenBounds().getCentre();
    xdotool ("mousemove " + juce::String (centre.x + 60) + " " + juce::String (centre.y) + " mousedown 1");
    ASSERT_TRUE (pumpUntil ([&] { return platter.isGrabbing(); })) << "the press did not hold the disc";
    ASSERT_TRUE (pumpUntil ([&] { return platter.hasKeyboardFocus (false); })) << "the press did not give the disc the focus";
    ASSERT_GT (touch->load(), 0.5f);

    OtherWindow other;
    pump (100);
    other.takeFocusThroughTheServer();
    const bool left = pumpUntil ([&] { return ! editor->hasKeyboardFocus (true); });

    const bool stillHeld = platter.isGrabbing();
    const float touchAfter = touch->load();
    xdotool ("mouseup 1");
    pump (50);

    ASSERT_TRUE (left) << "the focus never left the window";
    EXPECT_FALSE (stillHeld) << "the disc stayed held, with the pointer hidden, after the window lost the focus";
    EXPECT_EQ (touchAfter, 0.0f);
}

TEST_F (WindowedEditor, ReplacingAFileTheDialogNeverShowedAsksInAWindowAndEscapeKeepsTheFile)
{
    const ScratchFolder folder { "korvane_replace" };
    ASSERT_TRUE (folder.getFile().isDirectory());
    const auto mix = folder.getChildFile ("mix.wav");
    ASSERT_TRUE (mix.replaceWithText ("other data"));

    access->exportChosenFile (folder.getChildFile ("mix"));

    auto* modal = juce::ModalComponentManager::getInstance();
    ASSERT_TRUE (pumpUntil ([&] { return modal->getNumModalComponents() > 0; })) << "no question was shown";
    auto* alert = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Replace existing file?");
    EXPECT_TRUE (alert->getDescription().contains ("mix.wav")) << alert->getDescription();
    EXPECT_TRUE (alert->isShowing());
    EXPECT_EQ (access->recorderStatusLabel().getText().contains ("Writing"), false) << "the export did not wait for the answer";

    // The user answers with the keyboard: Escape is Cancel. The question's window takes the
    // input first, with the pointer over its text, away from its buttons.
    const auto input = takeInput (*alert, { alert->getWidth() / 2, alert->getHeight() / 3 });
    ASSERT_TRUE (input.empty()) << input;
    alert->grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return alert->hasKeyboardFocus (true); })) << "the question never took the keyboard focus";
    xdotool ("key Escape");
    EXPECT_TRUE (pumpUntil ([&] { return modal->getNumModalComponents() == 0; })) << "the question stayed open";
    EXPECT_TRUE (pumpUntil ([&] { return access->recorderStatusLabel().getText() == "Export cancelled: kept mix.wav"; }))
        << access->recorderStatusLabel().getText();
    EXPECT_EQ (mix.loadFileAsString(), "other data");
}
