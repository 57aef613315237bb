// 8-bit RGB pictures as written to disk, and the conversion of the float art into
// them: the game shows everything in 16-bit RGB565, so BMP artwork is quantised
// to that grid here (with an ordered dither), and colour-keyed pictures get their
// transparent pixels painted in the exact key colour.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "canvas.h"

namespace assetgen::gfx {

struct Rgb8 {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

struct Image8 {
  int w = 0, h = 0;
  std::vector<Rgb8> px;  // top row first
  Image8() = default;
  Image8(int width, int height) : w(width), h(height), px(size_t(width) * height) {}
  Rgb8& at(int x, int y) { return px[size_t(y) * w + x]; }
  const Rgb8& at(int x, int y) const { return px[size_t(y) * w + x]; }
};

inline uint16_t rgb565(Rgb8 c) { return uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); }

// The four transparent colours the game's pictures use.
enum class Key { None, White, Black, Red, Blue };
Rgb8 keyColor(Key k);

// Flattens an opaque canvas onto the RGB565 grid with an ordered dither; the
// values are written back as 8-bit with bit replication, so the game's 16-bit
// conversion is lossless.
Image8 toImage565(const Canvas& c);
// Flattens an opaque canvas to 8 bits with a faint fixed noise (for the JPEG
// pictures, which the game converts to 16 bits itself).
Image8 toImage8(const Canvas& c, uint32_t noiseSeed);

// A colour-keyed picture: art is composited over backdrop (the tone it will
// stand on in the game); pixels where the art is weaker than threshold become
// the exact key colour, and no other pixel may share the key's RGB565 value.
Image8 keyedImage(const Canvas& art, const Canvas& backdrop, Key key, float threshold = 0.08f);

}  // namespace assetgen::gfx
