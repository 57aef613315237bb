/*
 * Turns float canvases into 8-bit pictures, either on the RGB565 grid with a 4 x 4 ordered dither
 * or at full depth with hashed noise. Dither and noise depend on pixel position, and the noise
 * also on its seed, not on the order of processing.
 */
#include "image8.h"

#include <cmath>

#include "noise.h"

namespace assetgen::gfx {

namespace {

const int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The dither acts as the rounding offset: 0.5 at 31 levels is 15.5, so half of the sixteen
// thresholds give 15 and half 16.
uint8_t quantise(float v, int levels, float dither) {
  float q = clamp01(v) * levels + dither;
  int i = int(std::floor(q));
  return uint8_t(std::clamp(i, 0, levels));
}

Rgb8 to565Grid(Px p, int x, int y) {
  // Threshold in (0, 1) of one 16-bit step: rounds on average, keeps exact levels.
  float d = (kBayer4[y & 3][x & 3] + 0.5f) / 16.0f;
  uint8_t r5 = quantise(p.r, 31, d), g6 = quantise(p.g, 63, d), b5 = quantise(p.b, 31, d);
  // Repeating the top bits below spans the full range: level 31 becomes 255 and 16 becomes 132,
  // which shifts back to 16.
  return {uint8_t((r5 << 3) | (r5 >> 2)), uint8_t((g6 << 2) | (g6 >> 4)), uint8_t((b5 << 3) | (b5 >> 2))};
}

// Moves a colour one green step off the key's 16-bit value.
Rgb8 awayFromKey(Rgb8 c, Rgb8 key) {
  if (rgb565(c) != rgb565(key)) return c;
  int g6 = c.g >> 2;
  // Steps towards the middle so the level stays within 0 to 63: 63 becomes 62, 0 becomes 1.
  g6 = g6 >= 32 ? g6 - 1 : g6 + 1;
  c.g = uint8_t((g6 << 2) | (g6 >> 4));
  return c;
}

}  // namespace

Rgb8 keyColor(Key k) {
  switch (k) {
    case Key::White: return {255, 255, 255};
    case Key::Red: return {255, 0, 0};
    case Key::Blue: return {0, 0, 255};
    default: return {0, 0, 0};
  }
}

Image8 toImage565(const Canvas& c) {
  Image8 out(c.width(), c.height());
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) out.at(x, y) = to565Grid(c.at(x, y), x, y);
  return out;
}

Image8 toImage8(const Canvas& c, uint32_t noiseSeed) {
  Image8 out(c.width(), c.height());
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const Px& p = c.at(x, y);
      // One offset serves all three channels, so they move together; the clamp in q catches values
      // pushed past either end.
      float n = (hash01(x, y, noiseSeed) - 0.5f) * 3.0f;
      auto q = [n](float v) { return uint8_t(std::clamp(int(std::floor(clamp01(v) * 255 + 0.5f + n)), 0, 255)); };
      out.at(x, y) = {q(p.r), q(p.g), q(p.b)};
    }
  return out;
}

Image8 keyedImage(const Canvas& art, const Canvas& backdrop, Key key, float threshold) {
  Rgb8 kc = keyColor(key);
  Canvas flat = art.over(backdrop);
  Image8 out(art.width(), art.height());
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x) {
      const Px& a = art.at(x, y);
      // Light counts as well as coverage, so a glow with no alpha is not lost to the key.
      float strength = std::max(a.a, std::max(a.r, std::max(a.g, a.b)));
      if (key != Key::None && strength < threshold) {
        out.at(x, y) = kc;
        continue;
      }
      Rgb8 c = to565Grid(flat.at(x, y), x, y);
      out.at(x, y) = key == Key::None ? c : awayFromKey(c, kc);
    }
  return out;
}

}  // namespace assetgen::gfx
