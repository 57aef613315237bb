// Composing and presenting one frame, and restoring the display after it was lost. Every frame
// repaints the whole screen in a fixed order, from the background up to the cursor; what is
// shown depends only on the game's phase flags.
#pragma once
#include "platform/display.h"

void renderFrame();
// Flips; after a loss of the display, restores it and reloads every picture.
platform::DisplayResult presentFrame();
// Flips a loading step at once: it neither waits for the display's refresh nor retries a flip the
// display is still busy with, so the bar shows the loading, not the display. A loss is handled as
// presentFrame handles it.
platform::DisplayResult presentLoadingStep();
platform::DisplayResult restoreSurfaces();
