// Exit 0 when a window manager manages the X display named by DISPLAY; otherwise print why not
// and exit 1. The test command polls it after starting the window manager.
#include "common/WindowManager.h"

#include <cstdio>

int main()
{
    const auto problem = windowmanager::problem();
    if (problem.empty())
        return 0;
    std::puts (problem.c_str());
    return 1;
}
