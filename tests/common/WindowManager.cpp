#include "common/WindowManager.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace windowmanager
{
namespace
{
    // The display named by DISPLAY, opened; or nullptr and why not in `problem`.
    Display* openNamedDisplay (std::string& problem)
    {
        const char* name = std::getenv ("DISPLAY");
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
    const bool readRoot = XGetWindowAttributes (display, DefaultRootWindow (display), &root) != 0;
    const bool managed = readRoot && (root.all_event_masks & SubstructureRedirectMask) != 0;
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
            return 0;
        }
        return previousHandler != nullptr ? previousHandler (display, event) : 0;
    }
}

void tolerateGoneWindows()
{
    static std::once_flag installed;
    std::call_once (installed, [] { previousHandler = XSetErrorHandler (letGoneWindowsPass); });
}
}
