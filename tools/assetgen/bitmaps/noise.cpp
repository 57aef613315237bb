/*
 * Hashes lattice points to repeatable numbers, blends them into smooth noise and sums octaves of
 * that into a fractal.
 */
#include "noise.h"

#include <cmath>

namespace assetgen::gfx {

float hash01(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  h *= 0x27d4eb2du;
  h ^= h >> 16;
  // Keeping 24 bits lets the float hold the value exactly, so the result stays below 1.
  return float(h >> 8) * (1.0f / 16777216.0f);
}

float valueNoise(float x, float y, uint32_t seed) {
  // Floor, unlike a cast, rounds down for negative coordinates too, which keeps tx and ty in 0 to
  // 1.
  float fx = std::floor(x), fy = std::floor(y);
  int ix = int(fx), iy = int(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
  float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

float fbm(float x, float y, int octaves, uint32_t seed) {
  float sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * valueNoise(x, y, seed + uint32_t(i) * 101u);
    norm += amp;
    amp *= 0.5f;
    // Rotate a little between octaves so the lattice does not show.
    float nx = x * 1.6f + y * 1.2f, ny = -x * 1.2f + y * 1.6f;
    // Since 1.6 * 1.6 + 1.2 * 1.2 = 4, the rotation also doubles the frequency while the weight
    // halves.
    x = nx + 17.3f;
    y = ny + 5.1f;
  }
  return sum / norm;
}

}  // namespace assetgen::gfx
