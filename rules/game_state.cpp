/*
 * Holds the game record with its shape and difficulty tables, and puts the record into its
 * start-up values or into a new game. It is filled once while the program loads, with gameOver at
 * 1; startNewGame sets that to 0 only after the well and the first pieces are in place. The score
 * counters are stored under biases, so code that zeroes the record or changes a bias has to set
 * them again.
 */
#include "rules/game_state.h"

#include <array>
#include <cstring>

#include "persist/highscores.h"
#include "rules/effects.h"
#include "rules/piece.h"
#include "rules/random.h"
#include "shell/menus.h"

namespace {

// Builds one shape record from its rotations drawn as rows of 'X' (solid) and '.'.
constexpr ShapeRecord shape(int rotationCount, std::array<const char*, 4> rotations) {
  // The grid starts as all zeros, so short rows, undrawn rows and null rotations count as empty.
  ShapeRecord record{};
  record.rotationCount = rotationCount;
  for (int r = 0; r < 4; ++r) {
    const char* p = rotations[r];
    if (!p) continue;
    int row = 0, column = 0;
    // Spaces fall through both tests and take no column: ".X.. / XXX." sets row 0 column 1 and row
    // 1 columns 0 to 2.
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

// The order matters: chooseNextPiece draws only indices 0 to 5, and movePieceSideways uses index
// 5, the 2 x 2 square, as the bomb's outline.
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

// The speed step is added once per level above the first: on "normal", level 3 falls at 0.5 + 2 *
// 0.3 = 1.1 pixels per tick.
const DifficultyRecord difficultyTable[difficultyCount] = {
    {"easy", 0.2f, 150},       {"normal", 0.3f, 170},    {"hard", 0.5f, 200},
    {"Super hard", 0.8f, 270}, {"Mega hard", 0.9f, 300},
};

GameState game;
uint32_t scoreBias = 0;
uint32_t tallyBias = 0;

void drawScoreBias() {
  // The plain values have to be read before the biases change; decoded under a new bias, the old
  // stored words would give other numbers.
  const int32_t target = game.targetScore.get();
  const int32_t shown = game.score.get();
  const int32_t tally = game.awardedPoints.get();
  const uint32_t high = static_cast<uint32_t>(nextRandom());
  const uint32_t low = static_cast<uint32_t>(nextRandom());
  // The two 15-bit draws do not overlap: high fills bits 17 to 31 and low fills bits 2 to 16.
  scoreBias = (high << 17) ^ (low << 2) ^ 0x5A3C0000u;
  tallyBias = scoreBias * 2654435761u + 0x9E3779B9u;
  game.targetScore.set(target);
  game.score.set(shown);
  game.awardedPoints.set(tally);
}

void resetGameState() {
  std::memset(static_cast<void*>(&game), 0, sizeof game);
  forgetParticleEnd();
  // After the memset the stored words are 0, which reads as minus the bias, so plain zeros are
  // written through set.
  game.targetScore.set(0);
  game.score.set(0);
  game.awardedPoints.set(0);
  game.fallSpeed = 0.5f;
  game.normalFallSpeed = 0.5f;
  game.performanceInterval = 3000;
  game.performanceDivisor = 200;
  game.inMenu = 1;
  game.gameOver = 1;
  game.pieceFalling = 1;
  game.wellSettled = 1;
  game.bestPlaceAnnounced = 11;
  game.nameEntryRow = -1;
  game.difficulty = 1;
  game.playedDifficulty = 1;
}

void awardPoints(int32_t points) {
  // The displayed score is left alone here; gameTick raises it by one per tick, so an award of 200
  // takes 200 ticks to show.
  game.targetScore.add(points);
  game.awardedPoints.add(points);
}

void startNewGame() {
  game.normalFallSpeed = 0.5f;
  game.bestPlaceAnnounced = 11;

  const DifficultyRecord& record = difficultyTable[game.difficulty];
  game.levelSpeedStep = record.levelSpeedStep;
  game.performanceDivisor = record.performanceDivisor;
  game.playedDifficulty = game.difficulty;

  menu.mouseActive = false;
  game.floatingText.active = 0;
  game.bombExploding = 0;
  game.nameEntryRow = -1;
  highScores.nameEntryLength = 0;
  game.pieceFalling = 1;
  game.wellSettled = 1;
  // Must be 0 before spawnPiece below, which would otherwise start a bomb instead of the first
  // piece.
  game.bombPending = 0;
  game.performanceTicks = 0;

  seedRandomWithTime();

  game.sparkleCount = 0;
  game.targetScore.set(0);
  game.score.set(0);
  game.awardedPoints.set(0);
  game.performanceMark = 0;
  game.level = 1;

  clearWell();
  // spawnPiece puts nextPiece into play and draws its successor, so a next piece has to exist
  // first.
  chooseNextPiece();
  spawnPiece();

  game.gameOver = 0;
  game.fallSpeed = game.normalFallSpeed;
}

// The state holds its program-start values from the moment the program is loaded.
static const bool gameStateReady = (resetGameState(), true);
