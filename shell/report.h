// The end of a failed start-up and of the orderly way out: the failure's box (records/report.h),
// then the release of the display and the window.
#pragma once
#include "records/report.h"

// Shows text in a box owned by the game window, releases the display, destroys the window
// and hands the code back for the caller to return.
int reportInitFailure(int code, const char* text);
// Releases the display and destroys the window, after a layer below showed its failure's box.
int endFailedStartup(int code);

// The display object is set up (and so must be released).
extern bool directDraw;
// Releases the pictures and the display, when it is set up.
void releaseDirectDraw();
