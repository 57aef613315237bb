#include "rules/random.h"

#include "platform/clock.h"

static uint32_t state = 1;

void seedRandom(uint32_t seed) { state = seed; }

int nextRandom() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

int randomInRange(int lo, int hi) { return lo + nextRandom() % (hi - lo); }

void seedRandomWithTime() { seedRandom(static_cast<uint32_t>(platform::currentTimeSeconds())); }

uint32_t randomState() { return state; }
