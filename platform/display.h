// The 800 x 600 16-bit display: the flip chain and its loss while the game is in the background.
#pragma once

namespace platform {

enum class DisplayResult { Ok, WasStillDrawing, SurfaceLost, Failed };

// The set-up steps of the exclusive full-screen display, each of which can fail.
bool createDisplayObject();
bool queryDisplayInterface();
bool setCooperativeLevel();
bool setDisplayMode(int width, int height, int bitsPerPixel);
bool createPrimarySurface(int backBufferCount);
bool attachBackBuffer();
// Releases the display; the desktop gets its own mode back. Harmless when not set up.
void releaseDisplay();

// Shows the back buffer.
DisplayResult flipPrimary();
// Makes lost display memory usable again (its contents must be drawn anew).
DisplayResult restorePrimary();

}  // namespace platform
