// The artwork's only source of randomness: a fixed-seed generator and hashed
// lattice noise, so every run paints the same pixels.
#pragma once
#include <cstdint>

namespace assetgen::gfx {

class Prng {
 public:
  explicit Prng(uint64_t seed) : s_(seed) {}
  uint64_t next() {  // splitmix64
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
  float range(float lo, float hi) { return float(lo + (hi - lo) * uniform()); }
  int below(int n) { return int(next() % uint64_t(n)); }

 private:
  uint64_t s_;
};

// Smooth value noise in about [0, 1] with unit lattice spacing.
float valueNoise(float x, float y, uint32_t seed);
// Fractal sum of octaves of value noise, normalised to about [0, 1].
float fbm(float x, float y, int octaves, uint32_t seed);
// A hash of integer coordinates, uniform in [0, 1).
float hash01(int x, int y, uint32_t seed);

}  // namespace assetgen::gfx
