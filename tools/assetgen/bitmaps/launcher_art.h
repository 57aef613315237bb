// The launcher's banner (a 256-colour bitmap) and the program icons (PNG).
#pragma once
#include <cstdint>
#include <vector>

#include "canvas.h"
#include "font.h"
#include "image8.h"

namespace assetgen::art {

gfx::Canvas bannerArt(const gfx::Font& serif);  // 200 x 50, opaque
gfx::Canvas gameIcon(int size);
gfx::Canvas launcherIcon(int size);

// Reduces a picture to at most 256 colours (median cut); indices are row-major.
struct Indexed {
  std::vector<gfx::Rgb8> palette;
  std::vector<uint8_t> indices;
};
Indexed quantise(const gfx::Image8& img);

// Straight RGBA bytes of a canvas, top row first.
std::vector<uint8_t> rgbaBytes(const gfx::Canvas& c);

}  // namespace assetgen::art
