#include "rules/tick.h"

#include <bit>
#include <cstdio>

#include "audio/sound.h"
#include "rules/effects.h"
#include "rules/game_state.h"
#include "rules/piece.h"
#include "rules/random.h"

// Indexed by the number of rows cleared; entry 0 only makes the index match.
const int rowPoints[5] = {0, 25, 60, 100, 200};

namespace {
bool slideAndSettle();
// The screen y from which the debris of a row-0 cell bursts: the rim above the well's top edge.
constexpr int debrisTop = 34;
}  // namespace

TickReport tickRules() {
  TickReport report;
  if (game.floatingText.active) updateFloatingText();
  if (!game.inMenu) checkPerformance();
  if (!game.gameOver) report.gameEnded = checkGameOver();
  updateParticles();
  if (game.inMenu || game.gameOver) return report;

  const int level = game.score.get() / 1000 + 1;
  if (level != game.level) {
    char text[32];
    std::snprintf(text, sizeof text, "Level %d", level);
    showFloatingText(390, 70, 20, 3, 10, 300, 0, text, FontId::Large);
    playSound(NextLevelSound);
    game.level = level;
  }
  game.normalFallSpeed = static_cast<float>((game.level - 1) * game.levelSpeedStep + 0.5f);
  if (game.targetScore.get() > game.score.get()) game.score.add(1);
  updateSparkles();

  if (game.pieceFalling == 1 && game.wellSettled == 1) {
    FallingPiece& piece = game.piece;
    piece.y += game.fallSpeed;
    const int column = columnAt(piece.x), row = rowAt(piece.y);
    if (!pieceFits(column, row + 1, piece.shape, piece.rotation)) {
      lockPiece(column, row, piece.shape, piece.rotation, piece.colour);
      playSound(BoxHitSound);
      clearFullRows();
      spawnPiece();
    }
  }
  if ((game.pieceFalling == 0 && game.wellSettled == 1) || game.bombExploding == 1) updateBomb();
  game.wellSettled = slideAndSettle() ? 1 : 0;
  return report;
}

void clearFullRows() {
  Well& well = game.well;
  for (int row = 0; row < wellRows; ++row) {
    int filled = 0;
    for (int column = 0; column < wellColumns; ++column) filled += well[row][column].kind >= 0;
    if (filled != wellColumns) continue;
    for (int column = 0; column < wellColumns; ++column) {
      Cell& cell = well[row][column];
      spawnParticles(static_cast<float>(wellLeft + cellSize * column), static_cast<float>(debrisTop + cellSize * row),
                     30.0f, 30.0f, cell.kind, 10, Debris);
      cell.kind = ClearingCell;
    }
  }

  for (int row = 0; row < wellRows; ++row)
    for (int column = 0; column < wellColumns; ++column) {
      Cell& cell = well[row][column];
      if (cell.kind < 0) continue;
      int clearedBelow = 0;
      for (int below = row; below < wellRows; ++below) clearedBelow += well[below][column].kind == ClearingCell;
      cell.slideTarget = cellSize * clearedBelow;
    }

  int removed = 0;
  for (auto& row : well)
    for (Cell& cell : row) {
      if (cell.kind != ClearingCell) continue;
      ++removed;
      if (cell.sparkling) game.sparkleCount -= 1;
      cell.sparkling = 0;
      cell.sparkleTicks = 0;
      cell.sparkleFrame = 0;
      cell.kind = EmptyCell;
    }

  const int rows = removed / wellColumns;
  if (rows >= 1) playSound(BoomSound);
  if (rows >= 1 && rows <= 4) awardPoints(rowPoints[rows]);
  if (rows == 3) {
    showFloatingText(330, 70, 20, 3, 10, 200, 0, "Triple!!! +100", FontId::Large);
    playCheer();
  } else if (rows == 4) {
    showFloatingText(315, 70, 20, 3, 10, 200, 0, "Mega Bonus +200", FontId::Large);
    playCheer();
  }
}

void playCheer() {
  static const SoundEffect voices[3] = {Voice1Sound, Voice2Sound, Voice3Sound};
  // Takes a draw from the shared random sequence, so a cheer changes which pieces come later.
  playSound(voices[randomInRange(0, 3)]);
}

namespace {

// Sets of the well's cells, six rows of ten to a word, for the loops that visit a few cells
// scattered over the well: the sets are made in one look without a branch per cell, then only
// their cells are visited, in the well's order.
constexpr int rowsPerWord = 6;
// Rounds up: 17 rows at six to a word need three words.
constexpr int maskWords = (wellRows + rowsPerWord - 1) / rowsPerWord;
using CellMask = uint64_t[maskWords];

// Inverse of the packing in updateSparkles: word 1, bit 23 is row 6 + 2 = 8, column 3.
Cell& cellAt(int word, int bit) { return game.well[word * rowsPerWord + bit / wellColumns][bit % wellColumns]; }

}  // namespace

void updateSparkles() {
  CellMask sparkling = {}, filled = {};
  for (int row = 0; row < wellRows; ++row) {
    uint64_t s = 0, f = 0;
    for (int column = 0; column < wellColumns; ++column) {
      const Cell& cell = game.well[row][column];
      s |= uint64_t{cell.sparkling != 0} << column;
      f |= uint64_t{cell.kind != EmptyCell} << column;
    }
    const int shift = row % rowsPerWord * wellColumns;
    sparkling[row / rowsPerWord] |= s << shift;
    filled[row / rowsPerWord] |= f << shift;
  }
  for (int w = 0; w < maskWords; ++w)
    for (uint64_t bits = sparkling[w]; bits != 0; bits &= bits - 1) {
      const int bit = std::countr_zero(bits);
      Cell& cell = cellAt(w, bit);
      cell.sparkleTicks += 1;
      if (cell.sparkleTicks < 5) continue;
      cell.sparkleTicks = 0;
      cell.sparkleFrame += 1;
      if (cell.sparkleFrame < 12) continue;
      cell.sparkleFrame = 0;
      cell.sparkling = 0;
      game.sparkleCount -= 1;
      sparkling[w] &= ~(uint64_t{1} << bit);
    }
  if (game.sparkleCount >= 20) return;
  // Every filled cell that does not sparkle now draws once, in the well's order.
  for (int w = 0; w < maskWords; ++w)
    for (uint64_t bits = filled[w] & ~sparkling[w]; bits != 0; bits &= bits - 1) {
      Cell& cell = cellAt(w, std::countr_zero(bits));
      const int r = randomInRange(0, 100);
      if (r == 0 && cell.kind < PunishmentColour) {
        cell.sparkling = 1;
        game.sparkleCount += 1;
      }
    }
}

namespace {

void slideEveryCell() {
  Well& well = game.well;
  for (int row = wellRows - 1; row >= 0; --row)
    for (int column = wellColumns - 1; column >= 0; --column) {
      Cell& cell = well[row][column];
      if (cell.slideOffset < cell.slideTarget) {
        cell.slideOffset += 2;
      } else if (cell.slideTarget != 0) {
        Cell& destination = well[row + cell.slideTarget / cellSize][column];
        destination.kind = cell.kind;
        destination.sparkling = cell.sparkling;
        destination.sparkleFrame = cell.sparkleFrame;
        destination.sparkleTicks = cell.sparkleTicks;
        cell = Cell{EmptyCell, 0, 0, 0, 0, 0};
      }
    }
}

// Slides the cells; true when afterwards no cell is drawn below its row. Only a cell on its way
// down or at its end moves anything, and most ticks there is none: then one look at the well
// answers both.
bool slideAndSettle() {
  // A well without any offset or target anywhere (nearly every tick) neither moves nor is drawn
  // below its rows.
  int32_t any = 0;
  // The combined bits are zero only if every offset and target is zero.
  for (const auto& row : game.well)
    for (const Cell& cell : row) any |= cell.slideOffset | cell.slideTarget;
  if (any == 0) return true;
  bool moving = false, below = false;
  for (const auto& row : game.well)
    for (const Cell& cell : row) {
      moving |= (cell.slideOffset < cell.slideTarget) | (cell.slideTarget != 0);
      below |= cell.slideOffset != 0;
    }
  if (!moving) return !below;
  slideEveryCell();
  // The offsets have just changed, so the earlier answer no longer holds.
  below = false;
  for (const auto& row : game.well)
    for (const Cell& cell : row) below |= cell.slideOffset != 0;
  return !below;
}

}  // namespace

void slideCells() { slideAndSettle(); }

bool checkGameOver() {
  bool topOccupied = false;
  for (const Cell& cell : game.well[0]) topOccupied |= cell.kind != EmptyCell;
  if (!topOccupied) return false;

  for (int row = 0; row < wellRows; ++row)
    for (int column = 0; column < wellColumns; ++column) {
      Cell& cell = game.well[row][column];
      if (cell.kind == EmptyCell) continue;
      spawnParticles(static_cast<float>(wellLeft + cellSize * column), static_cast<float>(debrisTop + cellSize * row),
                     30.0f, 30.0f, cell.kind, 10, Debris);
      cell.kind = EmptyCell;
    }
  game.inMenu = 1;
  game.gameOver = 1;
  playSound(GameoverSound);
  return true;
}
