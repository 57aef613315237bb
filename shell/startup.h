// Start-up from process start to the first drawn frame, the orderly way out, and the
// two message-box reports.
#pragma once

// 0 when the game is ready to run; nonzero when start-up failed (after its report).
int initGame(int showCommand);
void quitGame();
void releaseDirectDraw();
// Shows text in a box owned by the game window, releases the display, destroys the window
// and hands the code back for the caller to return.
int reportInitFailure(int code, const char* text);
// A box with no owner window, as for a picture that cannot be loaded.
void showErrorBox(const char* text);

// The display object is set up (and so must be released).
extern bool directDraw;
