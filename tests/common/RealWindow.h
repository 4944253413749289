#pragma once

#include "common/MessagePump.h"
#include "common/WindowManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// Support for tests that open real desktop windows on an X display and drive them with the X
// server's own mouse and keys (xdotool). Such a test skips when there is no display at all (a
// test binary run by hand on a console) and fails with a sentence when a display has no usable
// window manager, where JUCE would otherwise abort on its first window.
namespace realwindow
{
inline bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

inline bool haveXdotool() { return std::system ("command -v xdotool > /dev/null 2>&1") == 0; }

inline void xdotool (const juce::String& arguments)
{
    [[maybe_unused]] const int result = std::system (("xdotool " + arguments).toRawUTF8());
}

inline void pump (int ms) { messagepump::pumpFor (ms); }

// A real click of the X server's pointer at a point of the screen.
inline void clickAtScreen (juce::Point<int> screen, int button = 1)
{
    xdotool ("mousemove " + juce::String (screen.x) + " " + juce::String (screen.y) + " click " + juce::String (button));
}

// As a host shows its plug-in window: a top-level window with a title bar, in front.
inline void showAsHostWindow (juce::Component& window)
{
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    window.toFront (true);
}

template <typename Condition>
bool pumpUntil (Condition condition, int ms = 3000)
{
    return messagepump::pumpUntil (condition, ms);
}
}

// In a test's set-up: skips without a display (or without xdotool when the test needs it), fails
// with the reason when the display has no usable window manager.
#define KORVANE_REQUIRE_WINDOWS(needsXdotool)                                                          \
    do                                                                                                 \
    {                                                                                                  \
        if (! realwindow::haveDisplay() || ((needsXdotool) && ! realwindow::haveXdotool()))            \
            GTEST_SKIP() << "needs an X display with a window manager" << ((needsXdotool) ? " and xdotool" : ""); \
        if (const auto windowManagerProblem = windowmanager::problem(); ! windowManagerProblem.empty()) \
            GTEST_FAIL() << "no usable window manager: " << windowManagerProblem;                     \
        windowmanager::tolerateGoneWindows();                                                         \
    } while (false)
