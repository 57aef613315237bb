// What the display needs of a backend: a screen that shows finished 800 x 600 RGB565
// pictures. The surfaces, blits and flips themselves are the same on every backend.
#pragma once
#include <cstdint>

namespace platform::screen {

constexpr int width = 800;
constexpr int height = 600;

// Takes the screen for the game's 800 x 600 picture; false when it cannot.
bool open();
// Gives the screen back to the desktop.
void close();
// Shows a picture of width x height pixels (pitch in pixels) and, with waitForRefresh, waits for
// the display's next refresh, pacing itself where the display reports none. rowSignatures, where
// the drawing knows them, has one value per row that is the same as at the last show exactly
// when the row may be taken as unchanged (null: every row may have changed).
void show(const uint16_t* pixels, int pitch, const uint64_t* rowSignatures = nullptr, bool waitForRefresh = true);
// True while the game is the foreground application, so lost display memory can be restored.
bool inForeground();

}  // namespace platform::screen

namespace platform {
// Called by a backend when the game stops being the active application: every display
// surface is lost until restored.
void loseDisplaySurfaces();
}  // namespace platform
