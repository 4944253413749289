// Exit 0 when a window manager manages the X display named by DISPLAY; otherwise print why not
// and exit 1. With --display-only, exit 0 as soon as the display accepts a client. The test
// command polls it while it starts the virtual display and then the window manager.
#include "common/WindowManager.h"

#include <cstdio>
#include <cstring>

int main (int argc, char** argv)
{
    const bool displayOnly = argc > 1 && std::strcmp (argv[1], "--display-only") == 0;
    const auto problem = displayOnly ? windowmanager::displayProblem() : windowmanager::problem();
    if (problem.empty())
        return 0;
    std::puts (problem.c_str());
    return 1;
}
