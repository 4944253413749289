#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// JUCE 7 aborts the process with an X error when it adds a window to a display that no window
// manager manages: the atoms it asks the server for (WM_PROTOCOLS, WM_STATE) do not exist until a
// manager has made them. Real-window tests and the test command ask here first, so a missing or
// dead window manager is one sentence instead of a crash.
namespace windowmanager
{
// Empty when the display named by DISPLAY accepts this client; otherwise why not.
std::string displayProblem();

// Empty when the display named by DISPLAY is managed by a window manager; otherwise why not.
std::string problem();

// A window that is gone by the time the X server reads a request about it answers BadWindow,
// long after the request was sent: a normal race between the windows of one process, which hosts
// and JUCE's own applications let pass. Xlib's default handler would end the process on it.
// Installs, once, a handler that lets exactly that error pass and hands every other one to the
// handler it replaced.
void tolerateGoneWindows();

// The innermost window under the X server's pointer (0 when none, or no display).
unsigned long windowUnderPointer();

// The window that holds the keyboard focus (None, PointerRoot or a window).
unsigned long focusedWindow();

// Where the X server has a window's top-left corner, in screen coordinates.
std::pair<int, int> screenPosition (unsigned long window);

// Whether the window manager has taken a top-level window in hand: it has given the window its
// WM_STATE property, as it does once it has handled the window's map request.
//
// A window mapped and destroyed again before twm gets to its map request is fatal to the whole
// display: twm then finds no size hints, grabs the server and waits for the user to place the
// window by hand, and every client (the test included) blocks for good on its next request. A
// test that closes a window it has just opened waits for this first.
bool isManaged (unsigned long window);

// Takes the keyboard focus from whichever window holds it and leaves it on none, until a client
// gives it again.
void dropFocus();

// JUCE reads X events only when its connection's socket brings new bytes, but each round trip on
// that connection (asking which window has the focus, reading the keyboard) moves the events that
// came meanwhile into Xlib's own queue, where they wait for the next bytes: a FocusIn, or the move
// of a new window into the window manager's frame, can wait unread for as long as nothing else
// arrives, while JUCE counts its process as not in front or places clicks by where it thinks the
// window is. Changing a property of one of the process's windows from another connection sends
// JUCE's connection an event, and JUCE then reads its whole queue.
void nudge (unsigned long window);

// The buttons and keys the X server holds down, as xdotool names them ("1" to "5" for buttons,
// keysym names for keys): what an earlier test or program may have pressed and never released.
struct HeldInput
{
    std::vector<int> buttons;
    std::vector<std::string> keys;
};
HeldInput heldInput();

// Where the X server's pointer is, which buttons and modifiers are down, and which window has the
// keyboard focus, in one line: what a real-window test prints when the input went elsewhere.
std::string inputState();

// Moves the X server's pointer along a path, as a hand moves a mouse that reports every
// `intervalMs`: at each report the pointer is put where the path is at that moment (milliseconds
// since the stroke began; a point inside `window`, or on the screen for 0), until `durationMs`
// has passed. The pointer is warped as xdotool's mousemove does, but from a thread and an X
// connection of its own, so the test's message loop runs meanwhile; a report the machine makes
// late finds the hand that much further on, as a real hand would be, instead of making it wait
// (xdotool's own sleep between moves adds the time each move takes).
class PointerStroke
{
public:
    using Path = std::function<std::pair<int, int> (double ms)>;
    PointerStroke (unsigned long window, Path path, double intervalMs, double durationMs);
    ~PointerStroke();  // waits for the stroke to end

    bool finished() const noexcept { return done.load (std::memory_order_relaxed); }

private:
    std::atomic<bool> done { false };
    std::thread mover;
};
}
