// The game record: the shape table and the counters held under a bias.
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

// Adds up the cell values, so the sum is a count only while the table stores 1 for a solid cell
// and 0 for an empty one.
int solidCells(int shape, int rotation) {
  int count = 0;
  for (auto& row : shapeTable[shape].grid[rotation])
    for (uint8_t cell : row) count += cell;
  return count;
}

TEST(ShapeTable, CountsAnchorsAndRotations) {
  struct Row {
    int rotations, cells;
  };
  const Row expected[shapeCount] = {{4, 4}, {2, 4}, {4, 4}, {4, 4}, {2, 4}, {1, 4}, {4, 8}, {1, 8}, {4, 9}};
  for (int s = 0; s < shapeCount; ++s) {
    SCOPED_TRACE("shape " + std::to_string(s));
    EXPECT_EQ(shapeTable[s].rotationCount, expected[s].rotations);
    for (int r = 0; r < 4; ++r) {
      if (r >= shapeTable[s].rotationCount) {
        EXPECT_EQ(solidCells(s, r), 0) << "unused rotation " << r;
        continue;
      }
      EXPECT_EQ(solidCells(s, r), expected[s].cells) << "rotation " << r;
      // A piece's position is the top-left corner of its grid, so each rotation needs a solid cell
      // in row 0 and one in column 0; otherwise it would appear shifted when turned.
      bool topRow = false, leftColumn = false;
      for (int i = 0; i < 4; ++i) {
        topRow |= shapeTable[s].grid[r][0][i] != 0;
        leftColumn |= shapeTable[s].grid[r][i][0] != 0;
      }
      EXPECT_TRUE(topRow && leftColumn) << "rotation " << r << " is not anchored at its top-left";
    }
  }
}

// Rotation n+1 is rotation n turned a quarter clockwise about the top-left corner, re-anchored.
TEST(ShapeTable, EachRotationIsTheLastTurnedClockwise) {
  for (int s = 0; s < shapeCount; ++s) {
    const int count = shapeTable[s].rotationCount;
    for (int r = 0; r < count; ++r) {
      std::set<std::pair<int, int>> turned;
      int minRow = 99, minColumn = 99;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          if (shapeTable[s].grid[r][i][j]) {
            const int row = j, column = -i;  // clockwise: (row, col) -> (col, -row)
            turned.insert({row, column});
            minRow = std::min(minRow, row);
            minColumn = std::min(minColumn, column);
          }
      std::set<std::pair<int, int>> next;
      // The last rotation is compared with the first. A shape with a single rotation is compared
      // with itself, so it must look the same after a quarter turn.
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          if (shapeTable[s].grid[(r + 1) % count][i][j]) next.insert({i, j});
      std::set<std::pair<int, int>> anchored;
      for (auto [row, column] : turned) anchored.insert({row - minRow, column - minColumn});
      EXPECT_EQ(anchored, next) << "shape " << s << " rotation " << r;
    }
  }
}

TEST(Scores, BiasedCountersHoldPlainValuesOutside) {
  resetProgram();
  game.targetScore.set(1234);
  // The bias changes after the value was stored, so get() returns 1234 only if the draw also
  // converts the counters already held.
  drawScoreBias();
  EXPECT_EQ(game.targetScore.get(), 1234);
  uint32_t raw;
  // Copies the stored bytes directly, because get() would take the bias off again.
  std::memcpy(&raw, &game.targetScore, sizeof raw);
  EXPECT_NE(raw, 1234u) << "the plain value must not stand in memory";
}

}  // namespace
