/*
 * Plays the game from outside: it dumps the state, tries the falling piece in each rotation and
 * column, scores the well each landing would leave and sends the keys for the best one. playGame
 * is the loop, which records what has been seen so far and then either steers the piece or just
 * drops it. Fit tests and scoring read the process-wide game.well, so choosePlacement refills it
 * from the dump before using them.
 */
#include "bot.h"

#include <algorithm>

#include "rules/game_state.h"
#include "rules/piece.h"

using namespace testsupport;

namespace {

// The dumped well as kinds, loaded into this process's own well so the fit test can run on it.
void loadWell(const Json& state) {
  for (int r = 0; r < wellRows; ++r)
    for (int c = 0; c < wellColumns; ++c) game.well[r][c].kind = state["well"][r][c][0].get<int>();
}

// Works on a local copy of the well, so candidates do not disturb one another: place the cells,
// remove full rows, then measure what is left. row and column locate the top left corner of the
// 4x4 grid, -1 marks an empty cell, and a higher score is better.
double evaluate(int column, int row, int shape, int rotation, bool keepLastColumnOpen) {
  int kinds[wellRows][wellColumns];
  for (int r = 0; r < wellRows; ++r)
    for (int c = 0; c < wellColumns; ++c) kinds[r][c] = game.well[r][c].kind;
  const auto& grid = shapeTable[shape].grid[rotation];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (grid[i][j] && row + i >= 0) kinds[row + i][column + j] = 0;
  if (row < 0) return -1e9;  // a cell above the well ends the game
  bool inLastColumn = false;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) inLastColumn |= grid[i][j] && column + j == wellColumns - 1;

  int cleared = 0;
  for (int r = 0; r < wellRows; ++r) {
    bool full = true;
    for (int c = 0; c < wellColumns; ++c) full &= kinds[r][c] != -1;
    if (!full) continue;
    ++cleared;
    // Rows are checked from the top down, so the row that moves into r has already been found not
    // full and r needs no second look.
    for (int above = r; above > 0; --above)
      for (int c = 0; c < wellColumns; ++c) kinds[above][c] = kinds[above - 1][c];
    for (int c = 0; c < wellColumns; ++c) kinds[0][c] = -1;
  }
  int heights[wellColumns], holes = 0;
  for (int c = 0; c < wellColumns; ++c) {
    heights[c] = 0;
    // Row 0 is the top, so the first filled cell gives the height: in the third row from the
    // bottom it is 3. The empty cells below it count as holes.
    for (int r = 0; r < wellRows; ++r)
      if (kinds[r][c] != -1) {
        heights[c] = wellRows - r;
        for (int below = r + 1; below < wellRows; ++below) holes += kinds[below][c] == -1;
        break;
      }
  }
  int total = 0, bumps = 0, highest = 0;
  for (int c = 0; c < wellColumns; ++c) {
    total += heights[c];
    highest = std::max(highest, heights[c]);
    if (c > 0) bumps += std::abs(heights[c] - heights[c - 1]);
  }
  // One cleared row, total height 10, one hole and 4 bumps give 0.76 - 5.1 - 0.36 - 0.72 = -5.42.
  double score = 0.76 * cleared - 0.51 * total - 0.36 * holes - 0.18 * bumps - (highest > 12 ? 5.0 : 0.0);
  if (keepLastColumnOpen) {
    // The last column counts as level with its neighbour, so the stack is judged as if it were full.
    bumps -= std::abs(heights[wellColumns - 1] - heights[wellColumns - 2]);
    score = 0.76 * cleared - 0.51 * total - 0.36 * holes - 0.18 * bumps - (highest > 12 ? 5.0 : 0.0);
    if (inLastColumn) score += cleared >= 3 ? 100.0 : -100.0;
  }
  return score;
}

}  // namespace

Placement choosePlacement(const Json& state, bool keepLastColumnOpen) {
  loadWell(state);
  const int shape = state["piece"]["shape"].get<int>();
  Placement best;
  double bestScore = -1e18;
  for (int rotation = 0; rotation < shapeTable[shape].rotationCount; ++rotation)
    for (int column = 0; column < wellColumns; ++column) {
      if (!pieceFits(column, 0, shape, rotation)) continue;
      // The piece falls straight down from row 0 to the last row that fits; slides under an
      // overhang are not considered.
      int row = -1;
      while (pieceFits(column, row + 1, shape, rotation)) ++row;
      const double score = evaluate(column, row, shape, rotation, keepLastColumnOpen);
      // A tie keeps the earlier candidate: the lower rotation, then the column further left.
      if (score > bestScore) {
        bestScore = score;
        best = {rotation, column};
      }
    }
  return best;
}

std::string steerAndDrop(const Json& state, Placement placement) {
  std::string commands;
  const int shape = state["piece"]["shape"].get<int>();
  const int count = shapeTable[shape].rotationCount;
  // Adding count keeps the remainder from going negative: from rotation 3 to 0 of 4 it is (0 - 3 +
  // 4) % 4 = 1 press.
  const int turns = (placement.rotation - state["piece"]["rotation"].get<int>() + count) % count;
  for (int i = 0; i < turns; ++i) commands += "key press UP\n";
  commands += "wait 0\n";
  const int column = columnAt(state["piece"]["x"].get<int>());
  const char* key = placement.column > column ? "RIGHT" : "LEFT";
  for (int i = 0; i < std::abs(placement.column - column); ++i)
    commands += std::string("key down ") + key + "\nwait 13\nkey up " + key + "\nwait 13\n";
  return commands + dropNow();
}

std::string dropNow() { return "key down SPACE\nwait 800\nkey up SPACE\nwait 20\n"; }

PlayRecord playGame(LiveGame& live, int maxPieces, bool (*playWell)(const PlayRecord&), bool keepLastColumnOpen) {
  PlayRecord record;
  int lastScore = 0;
  for (; record.pieces < maxPieces; ++record.pieces) {
    Json state = live.dump();
    // Waits at most 50 times 50 ms for the well to settle, then goes on with whatever state it
    // has.
    for (int settle = 0; settle < 50 && !state["wellSettled"].get<bool>(); ++settle) {
      live.send("wait 50\n");
      state = live.dump();
    }
    record.last = state;
    if (state["gameOver"].get<bool>()) break;
    const int target = state["targetScore"].get<int>();
    if (target > lastScore) ++record.rowClears;
    lastScore = target;
    record.sawBomb |= state["bombPending"].get<bool>() || state["pieceFalling"].get<int>() == 0;
    record.sawPunishment |= state["nextPiece"]["shape"].get<int>() >= 6 || state["piece"]["shape"].get<int>() >= 6;
    record.sawLevelUp |= state["level"].get<int>() > 1;
    const std::string message = state["floatingText"]["text"].get<std::string>();
    record.sawBonusRows |= state["floatingText"]["active"].get<bool>() &&
                           (message == "Triple!!! +100" || message == "Mega Bonus +200");
    // playWell is asked only when an ordinary piece is falling, so a predicate that counts its
    // calls does not count the other drops.
    if (state["pieceFalling"].get<int>() == 1 && playWell(record))
      live.send(steerAndDrop(state, choosePlacement(state, keepLastColumnOpen)));
    else
      live.send(dropNow());
  }
  // After the last allowed drop the state in record is the one from before it, so dump once more.
  record.last = live.dump();
  return record;
}
