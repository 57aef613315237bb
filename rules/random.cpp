/*
 * Sets and reads the generator state; equal seeds replay equal draws.
 */
#include "rules/random.h"

#include "platform/clock.h"

void seedRandom(uint32_t seed) { random_detail::state = seed; }

void seedRandomWithTime() { seedRandom(static_cast<uint32_t>(platform::currentTimeSeconds())); }

uint32_t randomState() { return random_detail::state; }
