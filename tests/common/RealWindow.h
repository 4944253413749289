#pragma once

#include "common/MessagePump.h"
#include "common/WindowManager.h"

#include <gtest/gtest.h>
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

// Makes JUCE read every X event that waits in Xlib's queue (see windowmanager::nudge).
inline void nudgeJuce()
{
    if (juce::ComponentPeer::getNumPeers() > 0)
        windowmanager::nudge ((unsigned long) (juce::pointer_sized_uint) juce::ComponentPeer::getPeer (0)->getNativeHandle());
}

// Runs the message loop in 5 ms turns until `condition` holds (true) or `ms` has passed (false).
// JUCE reads its X events at every turn: the condition is asked first, then JUCE is nudged, so
// that a round trip the condition makes cannot leave the nudge unread.
template <typename Condition>
bool pumpUntil (Condition condition, int ms = 3000)
{
    return messagepump::pumpUntil ([&condition]
                                   {
                                       const bool done = condition();
                                       nudgeJuce();
                                       return done;
                                   },
                                   ms);
}

inline void pump (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

// A real click of the X server's pointer at a point of the screen.
inline void clickAtScreen (juce::Point<int> screen, int button = 1)
{
    xdotool ("mousemove " + juce::String (screen.x) + " " + juce::String (screen.y) + " click " + juce::String (button));
}

// xdotool words that put the real pointer at `local`, in `c`'s coordinates. The point is given
// relative to the X window of c's top-level window, never as a screen point worked out from
// JUCE's idea of where that window is: until JUCE has read the event of the window manager's
// move, that idea can lag the real place by a frame, and a click aimed there lands on the frame.
inline juce::String pointerTo (juce::Component& c, juce::Point<int> local)
{
    auto* top = c.getTopLevelComponent();
    const auto inWindow = top->getLocalPoint (&c, local);
    const auto id = (juce::uint64) (juce::pointer_sized_uint) top->getWindowHandle();
    return "mousemove --window " + juce::String (id) + " " + juce::String (inWindow.x) + " " + juce::String (inWindow.y);
}

// Moves the real pointer over `c`, at `local` in its coordinates, and waits until JUCE has seen it
// arrive there. A button pressed in the same breath as the move can reach the window with the
// pointer's old position: the X server takes the two by different roads.
inline bool pointAt (juce::Component& c, juce::Point<int> local)
{
    xdotool (pointerTo (c, local));
    return pumpUntil ([&c] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == &c; }, 2000);
}

// A real click of the pointer at the middle of a component.
inline void clickOn (juce::Component& c, int button = 1)
{
    EXPECT_TRUE (pointAt (c, c.getLocalBounds().getCentre())) << "the pointer never reached the component to click";
    xdotool ("click " + juce::String (button));
}

// As a host shows its plug-in window: a top-level window with a title bar, in front. Tests then
// take the input for it (takeInput).
inline void showAsHostWindow (juce::Component& window)
{
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    window.toFront (true);
}

// Lets go of every button and key the X server still holds down: a test that stopped half-way
// through a drag or a held key leaves them pressed for the next one.
inline void releaseHeldInput()
{
    const auto held = windowmanager::heldInput();
    juce::String arguments;
    for (const auto& key : held.keys)
        arguments << " keyup " << juce::String (key);
    for (const int button : held.buttons)
        arguments << " mouseup " << button;
    if (arguments.isNotEmpty())
        xdotool (arguments.trimStart());
}

// Makes `window` (a top-level window of this process) the one the X server's input goes to, as a
// musician's hand would: nothing held down, the real pointer resting on `localPoint` inside it,
// the window on top of every other and holding the keyboard focus, JUCE counting its process as
// the one in front and knowing where the window manager put the window. Every real-window test
// starts this way, because none of it is certain when it starts:
// - an earlier test may have left the pointer anywhere, or a button or key down;
// - twm's focus follows the pointer: a window not under it loses the focus at the next crossing;
// - JUCE learns of the focus and of the frame's move only from events, which can wait unread
//   (windowmanager::nudge); meanwhile it closes every popup menu it opens, because it counts its
//   process as not in front, and the tests' clicks, aimed where JUCE thinks the window is, land
//   a frame's width away. The focus is therefore taken away and given back by JUCE itself, which
//   then counts the process as in front at once, and JUCE is nudged until its idea of the window
//   is the X server's.
// Empty when all of it holds; otherwise what the X server and JUCE show instead.
inline std::string takeInput (juce::Component& window, juce::Point<int> localPoint)
{
    releaseHeldInput();

    // Asked through the tests' own X connection, not JUCE's (see windowmanager::nudge).
    const auto holds = [&window]
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return false;
        const auto id = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
        const auto [x, y] = windowmanager::screenPosition (id);
        return windowmanager::focusedWindow() == id && juce::Process::isForegroundProcess()
               && windowmanager::windowUnderPointer() == id && window.getScreenPosition() == juce::Point<int> (x, y);
    };
    // A loaded machine can take a while to map and raise a new window: ask again a few times.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // Asked again each time: the window manager's frame can move a new window after JUCE
        // placed it, and JUCE learns where it went only from a later event.
        // `mousemove --sync` waits for the pointer to move, and xdotool 3.2016 then waits 15 s
        // when it already rests on the point: it is stepped one pixel aside first.
        const auto screenPoint = window.localPointToGlobal (localPoint);
        xdotool ("mousemove " + juce::String (screenPoint.x + 1) + " " + juce::String (screenPoint.y)
                 + " mousemove --sync " + juce::String (screenPoint.x) + " " + juce::String (screenPoint.y));
        windowmanager::dropFocus();
        window.toFront (true);
        if (pumpUntil (holds, 1000))
            return {};
    }
    auto* peer = window.getPeer();
    const auto [x, y] = windowmanager::screenPosition ((unsigned long) (juce::pointer_sized_uint) (peer != nullptr ? peer->getNativeHandle() : nullptr));
    return "the window at " + window.getScreenBounds().toString().toStdString() + " (the X server has it at "
           + std::to_string (x) + ", " + std::to_string (y) + "; X window 0x"
           + juce::String::toHexString ((juce::int64) (juce::pointer_sized_uint) (peer != nullptr ? peer->getNativeHandle() : nullptr)).toStdString()
           + (peer != nullptr && windowmanager::focusedWindow() == (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() ? ", focused" : ", not focused")
           + (juce::Process::isForegroundProcess() ? ", process in front" : ", process not in front")
           + ", innermost under the pointer 0x" + juce::String::toHexString ((juce::int64) windowmanager::windowUnderPointer()).toStdString()
           + ") did not take the input: " + windowmanager::inputState();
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
        if (realwindow::haveXdotool())                                                                \
            realwindow::releaseHeldInput();                                                           \
    } while (false)
