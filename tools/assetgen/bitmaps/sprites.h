// The small game sprites: bomb, mouse cursor, digits, music buttons, the
// performance bar, gauge marker and gauge pictures, and the loading bar.
#pragma once
#include "canvas.h"
#include "font.h"

namespace assetgen::art {

// One bomb frame (0-14) painted with its 60 x 90 box at (ox, oy), scaled.
void paintBomb(gfx::Canvas& c, float ox, float oy, float scale, int frame);

gfx::Canvas bombArt();                      // 900 x 90, 15 frames
gfx::Canvas cursorArt();                    // 440 x 40, 11 frames
gfx::Canvas digitsArt(const gfx::Font& f);  // 198 x 56: faces, then shadows
enum class ButtonSymbol { Previous, Next, Stop, Play };
// 26 x 52 (normal, then highlighted) over the 26 x 26 backdrop it stands on.
gfx::Canvas buttonArt(ButtonSymbol s, const gfx::Canvas& backdrop);
gfx::Canvas statArt();     // 127 x 4
gfx::Canvas loadingArt();  // 278 x 13
gfx::Canvas markerArt();   // 30 x 30
// The gauge pictures over their backdrop crops: penalty ahead (86 x 102), bomb earned (78 x 88).
gfx::Canvas gaugeLowArt(const gfx::Font& f, const gfx::Canvas& backdrop);
gfx::Canvas gaugeHighArt(const gfx::Font& f, const gfx::Canvas& backdrop);

}  // namespace assetgen::art
