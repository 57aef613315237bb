// Presenting a picture, and restoring the display after it was lost: the restore loads every
// picture again (render/assets.h), each a step of the loading screen, which is presented here in
// turn. That circle is the one the game's order needs (docs/architecture.md).
#pragma once
#include "platform/display.h"

// Flips; after a loss of the display, restores it and reloads every picture.
platform::DisplayResult presentFrame();
// Flips a loading step at once: it neither waits for the display's refresh nor retries a flip the
// display is still busy with, so the bar shows the loading, not the display. A loss is handled as
// presentFrame handles it.
platform::DisplayResult presentLoadingStep();
platform::DisplayResult restoreSurfaces();
