/*
 * Holds the single game record and the tables and biases it depends on. Shapes are written as
 * small drawings and turned into grids by a constexpr function, so the rest of the rules read
 * plain 0/1 cells. Both score counters share scoreBias while the tally uses tallyBias, which means
 * a bias may change only together with the counters coded under it.
 */
#include "rules/game_state.h"

#include <array>
#include <cstring>

#include "rules/random.h"

namespace {

// Builds one shape record from its rotations drawn as rows of 'X' (solid) and '.'.
constexpr ShapeRecord shape(int rotationCount, std::array<const char*, 4> rotations) {
  // Starts zeroed, so rows and columns a drawing leaves out count as empty: "XXXX" fills row 0
  // alone.
  ShapeRecord record{};
  record.rotationCount = rotationCount;
  for (int r = 0; r < 4; ++r) {
    const char* p = rotations[r];
    if (!p) continue;
    int row = 0, column = 0;
    // Spaces are skipped: "XX.. / .XX." sets columns 0 and 1 of row 0, then 1 and 2 of row 1.
    for (; *p; ++p) {
      if (*p == '/') {
        ++row;
        column = 0;
      } else if (*p == 'X' || *p == '.') {
        record.grid[r][row][column] = *p == 'X' ? 1 : 0;
        ++column;
      }
    }
  }
  return record;
}

}  // namespace

const ShapeRecord shapeTable[shapeCount] = {
    shape(4, {".X.. / XXX.", "X... / XX.. / X...", "XXX. / .X..", ".X.. / XX.. / .X.."}),
    shape(2, {"XX.. / .XX.", ".X.. / XX.. / X...", nullptr, nullptr}),
    shape(4, {"X... / X... / XX..", "XXX. / X...", "XX.. / .X.. / .X..", "..X. / XXX."}),
    shape(4, {".X.. / .X.. / XX..", "X... / XXX.", "XX.. / X... / X...", "XXX. / ..X."}),
    shape(2, {"X... / X... / X... / X...", "XXXX", nullptr, nullptr}),
    shape(1, {"XX.. / XX..", nullptr, nullptr, nullptr}),
    shape(4, {".X.. / XXX. / .X.. / XXX.", "X.X. / XXXX / X.X.", "XXX. / .X.. / XXX. / .X..", ".X.X / XXXX / .X.X"}),
    shape(1, {".XX. / X..X / X..X / .XX.", nullptr, nullptr, nullptr}),
    shape(4, {"XXX. / X.X. / X.X. / X.X.", "XXXX / ...X / XXXX", "X.X. / X.X. / X.X. / XXX.", "XXXX / X... / XXXX"}),
};

const DifficultyRecord difficultyTable[difficultyCount] = {
    {"easy", 0.2f, 150},       {"normal", 0.3f, 170},    {"hard", 0.5f, 200},
    {"Super hard", 0.8f, 270}, {"Mega hard", 0.9f, 300},
};

GameState game;
uint32_t scoreBias = 0;
uint32_t tallyBias = 0;

// Reads the plain values before touching the biases, because get() subtracts whatever bias is
// current; reading afterwards would turn the scores into garbage.
void drawScoreBias() {
  const int32_t target = game.targetScore.get();
  const int32_t shown = game.score.get();
  const int32_t tally = game.awardedPoints.get();
  const uint32_t high = static_cast<uint32_t>(nextRandom());
  const uint32_t low = static_cast<uint32_t>(nextRandom());
  // The two 15-bit draws land in bits 17..31 and 2..16, so they do not overlap.
  scoreBias = (high << 17) ^ (low << 2) ^ 0x5A3C0000u;
  tallyBias = scoreBias * 2654435761u + 0x9E3779B9u;
  game.targetScore.set(target);
  game.score.set(shown);
  game.awardedPoints.set(tally);
}

// Leaves score alone; it climbs towards targetScore by one per tick.
void awardPoints(int32_t points) {
  game.targetScore.add(points);
  game.awardedPoints.add(points);
}
