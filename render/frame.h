// Composing and presenting one frame, and restoring the display after it was lost.
#pragma once
#include "platform/display.h"

void renderFrame();
platform::DisplayResult presentFrame();
platform::DisplayResult restoreSurfaces();
