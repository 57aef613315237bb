/*
 * Checks that seed 1 gives 41 as the first draw.
 */
#include <gtest/gtest.h>
#include "rules/random.h"
TEST(Random, Sequence) {
  seedRandom(1);
  EXPECT_EQ(nextRandom(), 41);
}
