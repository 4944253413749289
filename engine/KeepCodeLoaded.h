#pragma once

// Keeps the module (the plug-in's shared library, or the program) that holds this code mapped
// until the process ends, even after the host unloads it. Called before a background thread is
// left to end on its own: that thread must never return into code that was unmapped. Safe to
// call more than once and from any thread.
void keepThisCodeLoaded();
