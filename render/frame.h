// Composing and presenting one frame. Every frame repaints the whole screen in a fixed order,
// from the background up to the cursor; what is shown depends only on the game's phase flags.
#pragma once
#include "render/present.h"

void renderFrame();
