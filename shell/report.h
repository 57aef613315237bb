// The game's failure reports: the box that ends a failed start-up, the box for a picture that
// cannot be loaded, and the release of the display that a failed start-up (and the orderly way
// out) ends with.
#pragma once

// Shows text in a box owned by the game window, releases the display, destroys the window
// and hands the code back for the caller to return.
int reportInitFailure(int code, const char* text);
// A box with no owner window, as for a picture that cannot be loaded.
void showErrorBox(const char* text);

// The display object is set up (and so must be released).
extern bool directDraw;
// Releases the pictures and the display, when it is set up.
void releaseDirectDraw();
