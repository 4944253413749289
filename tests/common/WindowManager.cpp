/*
 * X11 helpers for tests that drive a real window: whether a display and a window manager are
 * there, where the pointer, focus and held keys are, and a few requests on windows. Queries and
 * requests share one connection opened on first use and kept, separate from the one JUCE reads.
 * PointerStroke moves the pointer along a path on its own thread and its own connection.
 * tolerateGoneWindows installs, once, an error handler that lets BadWindow errors pass and hands
 * any other error to the handler it replaced.
 */
#include "common/WindowManager.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace windowmanager
{
namespace
{
    // The display named by DISPLAY, opened; or nullptr and why not in `problem`.
    Display* openNamedDisplay (std::string& problem)
    {
        const char* name = std::getenv ("DISPLAY");
        // An empty DISPLAY counts as unset; XOpenDisplay (nullptr) reads the same variable.
        if (name == nullptr || *name == 0)
        {
            problem = "no X display (DISPLAY is not set)";
            return nullptr;
        }
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            problem = std::string ("the X display ") + name + " cannot be opened";
        return display;
    }
}

// Opens the display only to see whether it can, and closes it again; an empty string means it
// opened.
std::string displayProblem()
{
    std::string problem;
    if (Display* display = openNamedDisplay (problem))
        XCloseDisplay (display);
    return problem;
}

std::string problem()
{
    std::string why;
    Display* display = openNamedDisplay (why);
    if (display == nullptr)
        return why;
    const std::string name = XDisplayString (display);

    // Only one client can select SubstructureRedirect on the root window, and a window manager
    // must: that is what makes it the manager.
    XWindowAttributes root {};
    // all_event_masks is the union of every client's selections on the root, so
    // SubstructureRedirect shows up whichever client holds it.
    const bool readRoot = XGetWindowAttributes (display, DefaultRootWindow (display), &root) != 0;
    const bool managed = readRoot && (root.all_event_masks & SubstructureRedirectMask) != 0;
    // True asks only whether the atoms exist, so the check does not create them itself.
    const bool atomsExist = XInternAtom (display, "WM_PROTOCOLS", True) != None
                            && XInternAtom (display, "WM_STATE", True) != None;
    XCloseDisplay (display);

    if (! managed)
        return std::string ("no window manager manages the X display ") + name;
    if (! atomsExist)
        return std::string ("the window manager of the X display ") + name + " has not made the WM_PROTOCOLS and WM_STATE atoms";
    return {};
}

namespace
{
    XErrorHandler previousHandler = nullptr;

    int letGoneWindowsPass (Display* display, XErrorEvent* event)
    {
        if (event->error_code == BadWindow)
        {
            std::fprintf (stderr, "X: request %d about window 0x%lx, which is gone: let pass\n",
                          (int) event->request_code, (unsigned long) event->resourceid);
            // Returning here, instead of calling the previous handler, keeps the process running
            // past the error.
            return 0;
        }
        return previousHandler != nullptr ? previousHandler (display, event) : 0;
    }
}

void tolerateGoneWindows()
{
    static std::once_flag installed;
    // call_once matters: a second install would store letGoneWindowsPass as previousHandler, and
    // any other error would then call the handler from itself without end.
    std::call_once (installed, [] { previousHandler = XSetErrorHandler (letGoneWindowsPass); });
}

namespace
{
    // The connection the test-side queries and requests go through: opened once, and never the
    // one JUCE reads its events from (a round trip on JUCE's own connection can leave JUCE's
    // events unread; see nudge).
    Display* testConnection()
    {
        // A function-local static is initialised once, even across threads; a failed open stays
        // nullptr and is not retried.
        static Display* const display = []
        {
            std::string why;
            return openNamedDisplay (why);
        }();
        return display;
    }

    struct PointerState
    {
        ::Window child = 0;
        int x = 0, y = 0;
        unsigned int mask = 0;
    };

    PointerState queryPointer (Display* display, ::Window window)
    {
        PointerState state;
        ::Window root = 0;
        int windowX = 0, windowY = 0;
        XQueryPointer (display, window, &root, &state.child, &state.x, &state.y, &windowX, &windowY, &state.mask);
        return state;
    }
}

std::string inputState()
{
    Display* display = testConnection();
    if (display == nullptr)
        return displayProblem();

    const auto pointer = queryPointer (display, DefaultRootWindow (display));
    std::ostringstream out;
    out << "pointer at (" << pointer.x << ", " << pointer.y << ") over window 0x" << std::hex << pointer.child
        << ", buttons and modifiers 0x" << pointer.mask << ", keyboard focus on ";
    const auto focus = focusedWindow();
    // PointerRoot and None are the two special answers XGetInputFocus gives besides a window.
    if (focus == PointerRoot)
        out << "the window under the pointer (PointerRoot)";
    else if (focus == None)
        out << "no window";
    else
        out << "window 0x" << focus;
    return out.str();
}

unsigned long windowUnderPointer()
{
    Display* display = testConnection();
    if (display == nullptr)
        return 0;

    ::Window window = DefaultRootWindow (display), innermost = 0;
    // Each query names the child of `window` that holds the pointer, so the loop walks down to the
    // deepest one; it returns 0 when the pointer is over the bare root.
    while (const auto child = queryPointer (display, window).child)
        innermost = window = child;
    return innermost;
}

unsigned long focusedWindow()
{
    Display* display = testConnection();
    if (display == nullptr)
        return 0;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);
    return focus;
}

HeldInput heldInput()
{
    HeldInput held;
    Display* display = testConnection();
    if (display == nullptr)
        return held;

    const auto mask = queryPointer (display, DefaultRootWindow (display)).mask;
    const unsigned int buttonMasks[] = { Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask };
    for (int b = 0; b < 5; ++b)
        if ((mask & buttonMasks[b]) != 0)
            held.buttons.push_back (b + 1);

    char keys[32] {};
    XQueryKeymap (display, keys);
    // Keycodes start at 8 in X. The 32 bytes are 256 bits, with key `code` at bit code % 8 of byte
    // code / 8.
    for (int code = 8; code < 256; ++code)
    {
        if ((keys[code / 8] & (1 << (code % 8))) == 0)
            continue;
        // Group 0, level 0: the key's unshifted symbol. Keys without a symbol or without a name
        // are left out.
        const KeySym sym = XkbKeycodeToKeysym (display, (KeyCode) code, 0, 0);
        if (const char* name = sym != NoSymbol ? XKeysymToString (sym) : nullptr)
            held.keys.emplace_back (name);
    }
    return held;
}

void dropFocus()
{
    if (Display* display = testConnection())
    {
        // With focus None, keystrokes are discarded until something sets focus again.
        XSetInputFocus (display, None, RevertToNone, CurrentTime);
        XSync (display, False);
    }
}

void nudge (unsigned long window)
{
    Display* display = testConnection();
    if (display == nullptr || window == 0)
        return;
    // Interned once on the test connection, which stays open, so the atom stays valid.
    static const Atom atom = XInternAtom (display, "KORVANE_NUDGE", False);
    const unsigned char value = 0;
    // Replaces a one-byte property. Any client that selected property changes on the window gets a
    // PropertyNotify for it, whatever the value.
    XChangeProperty (display, (::Window) window, atom, XA_CARDINAL, 8, PropModeReplace, &value, 1);
    XSync (display, False);
}
std::pair<int, int> screenPosition (unsigned long window)
{
    int x = 0, y = 0;
    if (Display* display = testConnection())
    {
        ::Window child = 0;
        // x and y start at 0, so a missing display gives (0, 0).
        XTranslateCoordinates (display, (::Window) window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    }
    return { x, y };
}

bool isManaged (unsigned long window)
{
    Display* display = testConnection();
    if (display == nullptr || window == 0)
        return false;

    // If WM_STATE was never interned, no window can carry it.
    const Atom wmState = XInternAtom (display, "WM_STATE", True);
    if (wmState == None)
        return false;

    bool managed = false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Only NormalState counts as managed; an iconic or withdrawn window, or a property of the
    // wrong type or format, gives false.
    if (XGetWindowProperty (display, (::Window) window, wmState, 0, 2, False, wmState, &type, &format, &items, &after, &data) == Success)
        managed = type == wmState && format == 32 && items >= 1 && data != nullptr
                  && reinterpret_cast<const long*> (data)[0] == NormalState;
    if (data != nullptr)
        XFree (data);
    return managed;
}

// The thread starts as the member is built. Moves fall on the marks intervalMs, 2·intervalMs and
// so on up to durationMs, so 10 ms over 100 ms gives ten moves. Window 0 means root coordinates.
PointerStroke::PointerStroke (unsigned long window, Path path, double intervalMs, double durationMs)
    : mover ([this, window, path = std::move (path), intervalMs, durationMs]
             {
                 std::string why;
                 if (Display* display = openNamedDisplay (why))
                 {
                     using Ms = std::chrono::duration<double, std::milli>;
                     const auto target = window != 0 ? (::Window) window : DefaultRootWindow (display);
                     const auto start = std::chrono::steady_clock::now();
                     for (int i = 1; i * intervalMs <= durationMs; ++i)
                     {
                         // Sleeping until an absolute mark, not for an interval, keeps late
                         // wake-ups from adding up.
                         std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (Ms (i * intervalMs)));
                         // The path is asked at the time actually elapsed, which can trail the
                         // planned mark.
                         const auto [x, y] = path (Ms (std::chrono::steady_clock::now() - start).count());
                         XWarpPointer (display, None, target, 0, 0, 0, 0, x, y);
                         XFlush (display);
                     }
                     // XSync makes the server handle every warp before `done` is set.
                     XSync (display, False);
                     XCloseDisplay (display);
                 }
                 // Relaxed: the flag is all the thread shares; what it did reaches the test through
                 // the X server.
                 done.store (true, std::memory_order_relaxed);
             })
{
}

PointerStroke::~PointerStroke()
{
    // Blocks until the stroke has finished, since the thread uses `this` through `done`.
    if (mover.joinable())
        mover.join();
}
}
