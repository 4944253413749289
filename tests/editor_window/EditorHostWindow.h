#pragma once

#include "common/EditorTestKit.h"
#include "common/RealWindow.h"

#include <memory>

// The editor as a host shows it, in a real window on an X display: inside the host's own
// top-level window, deleted by the host before that window goes, and opened again in the same
// window. Every test starts from a window that is on top, holds the keyboard focus and has the
// real pointer inside it (twm gives the focus to the window under the pointer, and the tests of
// a run share one display), and leaves no modal window behind for the next test.
//
// The pointer is placed relative to the X window itself, never at a screen point worked out
// from JUCE's idea of where the window is: after the window manager has framed the window,
// JUCE's screen position can lag the real one by a title bar or two, and a click aimed there
// lands on the frame.
struct EditorHostWindow : ::testing::Test
{
    void SetUp() override
    {
        KORVANE_REQUIRE_WINDOWS (true);

        host::initialiseJuce();
        processor = std::make_unique<KorvaneAudioProcessor>();
        window.setBounds (60, 60, KorvaneAudioProcessorEditor::defaultWidth, KorvaneAudioProcessorEditor::defaultHeight);
        realwindow::showAsHostWindow (window);
        openEditor();
    }

    void TearDown() override
    {
        closeEditor();
        auto* modal = juce::ModalComponentManager::getInstance();
        for (int i = modal->getNumModalComponents(); --i >= 0;)
            if (auto* c = modal->getModalComponent (i))
                c->exitModalState (0);
        realwindow::pump (30);
        window.removeFromDesktop();
        processor.reset();
        realwindow::pump (20);
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<KorvaneAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        access = std::make_unique<KorvaneEditorTestAccess> (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        ASSERT_TRUE (makeActive()) << "the host window never got the keyboard focus";
    }

    // As a host closes its plug-in window: the editor is deleted, the window stays for the next.
    void closeEditor()
    {
        access.reset();
        editor.reset();
        realwindow::pump (30);
    }

    juce::String windowId() const { return juce::String ((juce::uint64) (juce::pointer_sized_uint) window.getWindowHandle()); }

    // xdotool words that put the real pointer at `pointInWindow`, in the window's own coordinates.
    juce::String pointerTo (juce::Point<int> pointInWindow) const
    {
        return "mousemove --window " + windowId() + " " + juce::String (pointInWindow.x) + " " + juce::String (pointInWindow.y);
    }

    // Where a point of a component lies in the host window.
    juce::Point<int> inWindow (juce::Component& c, juce::Point<int> local) const { return window.getLocalPoint (&c, local); }

    // Puts the host window on top, moves the real pointer into it (over the background, away
    // from every control) and gives it the keyboard focus through the X server.
    bool makeActive()
    {
        window.toFront (true);
        realwindow::xdotool ("windowraise " + windowId());
        realwindow::xdotool (pointerTo ({ 12, 12 }));
        realwindow::xdotool ("windowfocus --sync " + windowId());
        return realwindow::pumpUntil ([this] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); });
    }

    // Moves the real pointer over `c`, at `local` in its coordinates, and waits until JUCE has
    // seen it arrive there. A button pressed in the same breath as the move can reach the window
    // with the pointer's old position: the X server takes the two by different roads.
    bool pointAt (juce::Component& c, juce::Point<int> local)
    {
        realwindow::xdotool (pointerTo (inWindow (c, local)));
        return realwindow::pumpUntil ([&c] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == &c; }, 2000);
    }

    // A real click of the pointer at the middle of a component of the editor.
    void clickOn (juce::Component& c, int button = 1)
    {
        EXPECT_TRUE (pointAt (c, c.getLocalBounds().getCentre())) << "the pointer never reached the component to click";
        realwindow::xdotool ("click " + juce::String (button));
    }

    juce::Component window;
    std::unique_ptr<KorvaneAudioProcessor> processor;
    std::unique_ptr<KorvaneAudioProcessorEditor> editor;
    std::unique_ptr<KorvaneEditorTestAccess> access;
};
