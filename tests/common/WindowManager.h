#pragma once

#include <string>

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
}
