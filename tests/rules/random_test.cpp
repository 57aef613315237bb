// The random sequence.
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "rules/effects.h"
#include "rules/piece.h"
#include "rules/tick.h"
#include "shell/game_tick.h"
#include "tests/support/program_fixture.h"

namespace {

// Seed 1 must give the well-known first values of the Microsoft C runtime's rand. The range check
// shows that the upper bound of randomInRange is exclusive: 49 may come, 50 may not.
TEST(Random, ClassicGeneratorSequence) {
  seedRandom(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected) EXPECT_EQ(nextRandom(), value);
  seedRandom(7);
  for (int i = 0; i < 1000; ++i) {
    const int v = randomInRange(-50, 50);
    ASSERT_GE(v, -50);
    ASSERT_LT(v, 50);
  }
}

}  // namespace
