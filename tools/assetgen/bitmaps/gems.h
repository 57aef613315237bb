// The jewels: block tiles, their sparkle frames and the particle orbs.
#pragma once
#include "canvas.h"

namespace assetgen::art {

// Paints one gem tile of the given colour (0-6) into c with its top-left at
// (ox, oy), size pixels square (30 in the game). flare in [0, 1] adds the
// sparkle star of the glow frames; a negative value paints none.
void paintGem(gfx::Canvas& c, int ox, int oy, int size, int colour, float flare = -1);

gfx::Canvas blocksArt();  // 210 x 30
gfx::Canvas blendArt();   // 180 x 210
gfx::Canvas ballsArt();   // 63 x 180

}  // namespace assetgen::art
