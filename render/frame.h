// Composing and presenting one frame, and restoring the display after it was lost. Every frame
// repaints the whole screen in a fixed order, from the background up to the cursor; what is
// shown depends only on the game's phase flags.
#pragma once
#include "platform/display.h"

void renderFrame();
// Flips; after a loss of the display, restores it and reloads every picture.
platform::DisplayResult presentFrame();
platform::DisplayResult restoreSurfaces();
