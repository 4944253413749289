/*
 * Opens a connection of its own to the default display for each call and closes it on every path,
 * so the answer shows the server's state at that moment.
 */
#include "WindowManagerState.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool isManagedByWindowManager (unsigned long window)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr || window == 0)
    {
        if (display != nullptr)
            XCloseDisplay (display);
        return false;
    }

    bool managed = false;
    // With only_if_exists set, a display where no client has made the WM_STATE atom yields None,
    // and the window counts as unmanaged.
    const Atom wmState = XInternAtom (display, "WM_STATE", True);
    if (wmState != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, (Window) window, wmState, 0, 2, False, wmState, &type, &format, &items, &after, &data) == Success)
        {
            // Only the first 32-bit state counts, and only NormalState, so an iconified or
            // withdrawn window reads as unmanaged.
            managed = type == wmState && format == 32 && items >= 1 && data != nullptr
                      && reinterpret_cast<const long*> (data)[0] == NormalState;
        }
        if (data != nullptr)
            XFree (data);
    }
    XCloseDisplay (display);
    return managed;
}
