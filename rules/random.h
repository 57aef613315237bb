// The game's one random sequence: the classic C library generator (values 0..32767),
// the same on every machine. Every random choice of the game draws from it, in order.
#pragma once
#include <cstdint>

void seedRandom(uint32_t seed);
// The next raw value, 0..32767.
int nextRandom();
// lo + (next value mod (hi - lo)): lo .. hi - 1; a negative lo gives negative results.
int randomInRange(int lo, int hi);
// Seeds the generator with the current time in whole seconds.
void seedRandomWithTime();

// The generator's state, for saving and restoring it around a test.
uint32_t randomState();
