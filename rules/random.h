// The game's one random sequence: the classic C library generator (values 0..32767),
// the same on every machine. Every random choice of the game draws from it, in order.
#pragma once
#include <cstdint>

namespace random_detail {
// The generator's state; defined here so that the draws, made in the game's busiest loops,
// compile where they are made.
inline uint32_t state = 1;
}  // namespace random_detail

void seedRandom(uint32_t seed);
// The next raw value, 0..32767.
inline int nextRandom() {
  random_detail::state = random_detail::state * 214013u + 2531011u;
  return static_cast<int>((random_detail::state >> 16) & 0x7FFF);
}
// lo + (next value mod (hi - lo)): lo .. hi - 1; a negative lo gives negative results.
inline int randomInRange(int lo, int hi) { return lo + nextRandom() % (hi - lo); }
// Seeds the generator with the current time in whole seconds.
void seedRandomWithTime();

// The generator's state, for saving and restoring it around a test.
uint32_t randomState();
