#pragma once

// Whether the window manager has taken a top-level window in hand: it has given the window its
// WM_STATE property, as it does once it has handled the window's map request.
//
// A window mapped and destroyed again before twm gets to its map request is fatal to the whole
// display: twm then finds no size hints, grabs the server and waits for the user to place the
// window by hand, and every client (the test included) blocks for good on its next request. A
// test that closes a window it has just opened waits for this first.
bool isManagedByWindowManager (unsigned long window);
