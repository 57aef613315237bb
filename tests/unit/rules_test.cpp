/*
 * Checks the falling-block rules by putting the shared game record into a chosen state, calling
 * one rule function or a whole tick, and comparing the fields left behind. The state is global, so
 * each call sees what the one before it left, and tests that loop over cases reset or overwrite
 * what matters on every pass. Positions are pixels on a 30-pixel grid with column 0 at x 307 and
 * row 0 at y 56, hence the many 307 + 30 * column and 56 + 30 * row. Random behaviour is repeated
 * by seeding the generator again before the code under test draws.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "fixture.h"
#include "rules/effects.h"
#include "rules/piece.h"
#include "rules/tick.h"
#include "shell/game_tick.h"

namespace {

// Adds up the cell values rather than counting nonzero ones, so the result is a cell count only
// while the grids hold nothing but 0 and 1. A cell stored as 2 would show up as a wrong count.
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
  // Indexed by shape number, as {rotations, cells}. Shapes 0 to 5 have four cells; 6 to 8 are the
  // bigger ones that the performance check hands out. A new shape needs its row here in the same
  // position.
  const Row expected[shapeCount] = {{4, 4}, {2, 4}, {4, 4}, {4, 4}, {2, 4}, {1, 4}, {4, 8}, {1, 8}, {4, 9}};
  for (int s = 0; s < shapeCount; ++s) {
    SCOPED_TRACE("shape " + std::to_string(s));
    EXPECT_EQ(shapeTable[s].rotationCount, expected[s].rotations);
    for (int r = 0; r < 4; ++r) {
      // Slots past rotationCount must be empty, so a shape with two rotations leaves grids 2 and 3
      // all zero.
      if (r >= shapeTable[s].rotationCount) {
        EXPECT_EQ(solidCells(s, r), 0) << "unused rotation " << r;
        continue;
      }
      EXPECT_EQ(solidCells(s, r), expected[s].cells) << "rotation " << r;
      // A grid is anchored when some cell touches row 0 and some cell touches column 0. They need
      // not be the same cell, so a shape with an empty corner still passes.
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
      // Starts above any coordinate a 4x4 grid can give, so the first solid cell always replaces
      // both minimums.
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
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          if (shapeTable[s].grid[(r + 1) % count][i][j]) next.insert({i, j});
      std::set<std::pair<int, int>> anchored;
      for (auto [row, column] : turned) anchored.insert({row - minRow, column - minColumn});
      EXPECT_EQ(anchored, next) << "shape " << s << " rotation " << r;
    }
  }
}

TEST(CellPosition, TruncatesTowardZero) {
  struct Case {
    int y, row;
  };
  // The values fit (y - 56) / 30 cut toward zero. For y 26 that is -30 / 30 = -1, while y 27 gives
  // -29 / 30 = 0, so row 0 covers y 27 to 85, almost two cells high. Rounding down instead would
  // move the start of row 0 to y 56.
  for (Case c : {Case{0, -1}, {26, -1}, {27, 0}, {85, 0}, {86, 1}, {115, 1}, {116, 2}, {565, 16}}) {
    EXPECT_EQ(rowAt(c.y), c.row) << "y " << c.y;
  }
  // The fraction is dropped before the division: 26.9 becomes 26 and gives row -1. Dividing first
  // would give -29.1 / 30, which cuts to 0.
  EXPECT_EQ(rowAt(26.9f), -1);
  EXPECT_EQ(columnAt(307), 0);
  EXPECT_EQ(columnAt(577), 9);
  EXPECT_EQ(columnAt(306), 0);  // truncation toward zero
}

TEST_F(GameFixture, FitTest) {
  clearWell();
  // The only occupied cell, at row 10, column 4. The overlap cases are placed around it: an O at
  // column 3, row 9 covers columns 3 and 4 on rows 9 and 10 and hits it, while the same O at
  // column 5 just misses.
  game.well[10][4].kind = 2;
  struct Case {
    const char* what;
    int column, row, shape, rotation;
    bool fits;
  };
  const Case cases[] = {
      {"left of the well", -1, 0, 5, 0, false},
      {"vertical I in column 9", 9, 0, 4, 0, true},
      {"horizontal I at column 6", 6, 0, 4, 1, true},
      {"horizontal I at column 7", 7, 0, 4, 1, false},
      {"O on the floor", 0, 15, 5, 0, true},
      {"O below the floor", 0, 16, 5, 0, false},
      {"cells above the well never collide", 0, -3, 4, 0, true},
      {"overlapping an occupied cell", 3, 9, 5, 0, false},
      {"next to an occupied cell", 5, 9, 5, 0, true},
      {"a punishment kind counts as occupied too", 4, 10, 4, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(pieceFits(c.column, c.row, c.shape, c.rotation), c.fits) << c.what;
}

TEST_F(GameFixture, LockAtRowMinusOneDropsTheTopRow) {
  clearWell();
  // The arguments are column, row, shape, rotation and colour. The cell on row -1 has no place in
  // the well and must be skipped, not written in front of the array.
  lockPiece(4, -1, 4, 0, 3);  // vertical I: rows -1..2
  for (int row = 0; row < 3; ++row) EXPECT_EQ(game.well[row][4].kind, 3) << row;
  EXPECT_EQ(game.well[3][4].kind, -1);
  // A marker value: locking a piece over this cell must not disturb a slide that is under way.
  game.well[0][0].slideOffset = 7;
  lockPiece(0, 0, 5, 0, 1);
  EXPECT_EQ(game.well[0][0].slideOffset, 7) << "locking changes only the kind";
}

TEST_F(GameFixture, RotationRefusedAtTheWallKeepsThePlace) {
  for (int column = 0; column < 10; ++column) {
    clearWell();
    // The piece record is {shape, rotation, x, y, colour}. Here y 100 is row 1, far from the
    // floor, so only the side wall can refuse the turn.
    game.piece = {4, 0, 307 + 30 * column, 100.0f, 1};
    rotatePiece();
    const bool turned = game.piece.rotation == 1;
    EXPECT_EQ(turned, column <= 6) << "column " << column;
    EXPECT_EQ(game.piece.x, 307 + 30 * column);
  }
  // A turn that would put a cell below the bottom row is refused at the piece's own row.
  clearWell();
  game.piece = {4, 1, 307, 56.0f + 30 * 16, 1};  // horizontal I on row 16
  rotatePiece();
  EXPECT_EQ(game.piece.rotation, 1);
  // The ring turns into itself.
  game.piece = {7, 0, 307, 100.0f, 6};
  rotatePiece();
  EXPECT_EQ(game.piece.rotation, 0);
}

TEST_F(GameFixture, SidewaysMovesTestOneRowDown) {
  clearWell();
  game.pieceFalling = 1;
  game.piece = {5, 0, 307, 56.0f + 30 * 5, 1};  // O at column 0, top row 5
  movePieceLeft();
  EXPECT_EQ(game.piece.x, 307) << "column 0 cannot move left";
  // An overhang level with the top row of cells does not stop the move...
  game.well[5][2].kind = 0;
  movePieceRight();
  EXPECT_EQ(game.piece.x, 337);
  // ...but a cell one column over and one row below a cell does.
  game.well[7][3].kind = 0;
  movePieceRight();
  EXPECT_EQ(game.piece.x, 337);
  // Horizontal I goes no further right than column 6.
  clearWell();
  game.piece = {4, 1, 307, 200.0f, 1};
  // Twelve tries are more than the six that are needed, so the loop also shows that further moves
  // at the wall change nothing.
  for (int i = 0; i < 12; ++i) movePieceRight();
  EXPECT_EQ(columnAt(game.piece.x), 6);
}

TEST_F(GameFixture, BombMovesAsA2x2BlockOneRowLower) {
  // With pieceFalling at 0 the same move functions steer the bomb. It covers rows 3 and 4 and is
  // tried on rows 4 and 5, so a step right to columns 5 and 6 meets the cell at (5, 6).
  game.pieceFalling = 0;
  game.bomb = {4, 3, 0.0f, 0, 0};
  game.well[5][6].kind = 1;  // one row below the bomb's lower row? no: bomb.row + 1 is tested
  movePieceRight();
  EXPECT_EQ(game.bomb.column, 4) << "the 2x2 block one row below would hit (5, 6)";
  movePieceLeft();
  EXPECT_EQ(game.bomb.column, 3);
  rotatePiece();  // turns the landed piece's record only
  EXPECT_EQ(game.bomb.column, 3);
}

TEST_F(GameFixture, SpawnAndNextPiece) {
  game.nextPiece = {3, 0, 0, 0.0f, 2};
  game.normalFallSpeed = 1.5f;
  // Stands for a fast fall still held when the new piece arrives. Spawning must put the normal
  // speed back, or the new piece would race down as well.
  game.fallSpeed = 10.0f;
  spawnPiece();
  EXPECT_EQ(game.piece.shape, 3);
  EXPECT_EQ(game.piece.colour, 2);
  // 427 is 307 + 30 * 4, column 4. With y 0 the piece starts on row -1, which is why locking has
  // to cope with rows above the well.
  EXPECT_EQ(game.piece.x, 427);
  EXPECT_EQ(game.piece.y, 0.0f);
  EXPECT_EQ(game.fallSpeed, 1.5f);
  // The draws are random, so many of them are checked against the range. Shapes 6 to 8 must not
  // come from here; they are left to checkPerformance.
  for (int i = 0; i < 200; ++i) {
    chooseNextPiece();
    ASSERT_GE(game.nextPiece.shape, 0);
    ASSERT_LE(game.nextPiece.shape, 5);
    ASSERT_LE(game.nextPiece.colour, 5);
  }
  // A pending bomb takes the next piece's place; the next piece waits.
  game.nextPiece = {2, 0, 0, 0.0f, 4};
  // The flag is used up by the spawn. pieceFalling at 0 then marks the bomb as the thing in play,
  // and nextPiece keeps its shape until the bomb has landed.
  game.bombPending = 1;
  spawnPiece();
  EXPECT_EQ(game.pieceFalling, 0);
  EXPECT_EQ(game.bomb.column, 4);
  EXPECT_EQ(game.bombPending, 0);
  EXPECT_EQ(game.nextPiece.shape, 2);
}

TEST(Random, ClassicGeneratorSequence) {
  seedRandom(1);
  // Exact values, because any change to the generator's arithmetic or state would change every
  // seeded game and the tests that replay draws.
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected) EXPECT_EQ(nextRandom(), value);
  seedRandom(7);
  for (int i = 0; i < 1000; ++i) {
    // The upper bound is left out: -50 can come up, 50 cannot.
    const int v = randomInRange(-50, 50);
    ASSERT_GE(v, -50);
    ASSERT_LT(v, 50);
  }
}

// Runs playing ticks with nothing falling until the well settles; returns the ticks taken.
int ticksUntilSettled() {
  int ticks = 0;
  // The tick runs before the flag is read, so the result is at least 1. The caller clears
  // wellSettled first, and the limit of 1000 turns a well that doesn't settle into a failed
  // comparison instead of a hang.
  do {
    gameTick();
    ++ticks;
  } while (!game.wellSettled && ticks < 1000);
  return ticks;
}

TEST_F(GameFixture, ClearingRowsScoresAndSlides) {
  struct Case {
    int rows;
    int points;
    const char* message;  // nullptr: no message
  };
  const Case cases[] = {{1, 25, nullptr}, {2, 60, nullptr}, {3, 100, "Triple!!! +100"}, {4, 200, "Mega Bonus +200"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    startPlaying();
    // Fills upwards from the bottom row 16, so three rows are 16, 15 and 14 and the loose cell
    // sits on row 13.
    for (int r = 0; r < c.rows; ++r) fillRow(16 - r, 1);
    game.well[16 - c.rows][0].kind = 2;  // one cell above the full rows
    clearFullRows();
    EXPECT_EQ(game.targetScore.get(), c.points);
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < wellColumns; ++col) EXPECT_EQ(game.well[16 - r][col].kind, -1);
    // The clearing itself moves nothing. The cell stays in its old row and gets the pixel distance
    // to slide, 30 for each cleared row below it, and later ticks carry out the fall.
    EXPECT_EQ(game.well[16 - c.rows][0].slideTarget, 30 * c.rows);
    EXPECT_EQ(game.floatingText.active != 0, c.message != nullptr);
    if (c.message) {
      EXPECT_STREQ(game.floatingText.text, c.message);
    }
    // Each destroyed cell gives 10 particles, so four rows give 400, well under the pool's limit
    // of 1000.
    EXPECT_EQ(activeParticleCount(), std::min(1000, 10 * wellColumns * c.rows));
    // A fall of k rows takes 15k + 1 ticks; the piece waits meanwhile.
    game.pieceFalling = 0;  // nothing else falls
    game.bomb = {0, 0, 0.0f, 0, 0};
    // Speed 0 holds the bomb still, so that the ticks counted below belong to the slide alone.
    game.fallSpeed = 0.0f;
    game.wellSettled = 0;
    // 30 pixels in 15 ticks is 2 pixels a tick, plus one closing tick: one row takes 16 ticks,
    // four rows take 61.
    EXPECT_EQ(ticksUntilSettled(), 15 * c.rows + 1);
    EXPECT_EQ(game.well[16][0].kind, 2) << "the cell arrived at the bottom";
  }
}

TEST_F(GameFixture, LevelFollowsTheDisplayedScore) {
  // The shown score runs after the target one point a tick. The target is already past 1000, yet
  // the level must wait for the shown score: 1000 after the first tick still means level 1, and
  // the second tick brings level 2.
  game.targetScore.set(1001);
  game.score.set(999);
  game.pieceFalling = 0;
  game.bomb = {0, 0, 0.0f, 0, 0};
  game.fallSpeed = 0.0f;
  gameTick();
  EXPECT_EQ(game.level, 1);
  EXPECT_EQ(game.score.get(), 1000);
  gameTick();
  EXPECT_EQ(game.level, 2);
  EXPECT_STREQ(game.floatingText.text, "Level 2");
  EXPECT_FLOAT_EQ(game.normalFallSpeed, 0.8f);
  EXPECT_EQ(game.fallSpeed, 0.0f) << "the new speed waits for the next piece";
}

TEST_F(GameFixture, LandingLocksAtTheTopEdgesRow) {
  clearWell();
  // y is 505, and with the 0.5 of one tick it is 505.5, still row 14 since (505 - 56) / 30 cuts to
  // 14. The O must not lock although it is half a pixel from row 15.
  game.piece = {5, 0, 307, 56.0f + 30 * 15 - 1.0f, 3};  // O just above the floor, top row 14
  game.fallSpeed = 0.5f;
  gameTick();
  EXPECT_EQ(game.well[16][0].kind, -1) << "still one row above the bottom";
  // y 506.2 gives (506 - 56) / 30 = 15. An O there covers rows 15 and 16 and cannot go lower, so
  // this tick locks it and spawns the next piece.
  game.piece.y = 56.0f + 30 * 15 + 0.2f;
  gameTick();
  EXPECT_EQ(game.well[15][0].kind, 3);
  EXPECT_EQ(game.well[16][1].kind, 3);
  EXPECT_EQ(game.piece.y, 0.0f) << "the next piece is in play";
}

TEST_F(GameFixture, GameOverWhenTheTopRowIsOccupied) {
  game.well[0][5].kind = 2;
  game.well[8][1].kind = 4;
  game.targetScore.set(0);
  clearParticles();
  EXPECT_TRUE(checkGameOver());
  EXPECT_TRUE(game.gameOver);
  EXPECT_TRUE(game.inMenu);
  EXPECT_EQ(menu.menuPage, MainMenu) << "the rules only report the end; the frame opens the page";
  EXPECT_EQ(game.well[8][1].kind, -1);
  // Every occupied cell bursts, not just the one in the top row: two cells at 10 particles each.
  EXPECT_EQ(activeParticleCount(), 20);
  EXPECT_FALSE(tickRules().gameEnded) << "the well burst: the top row is empty again";
}

TEST_F(GameFixture, TheFrameOpensTheHighScorePageWhenAGameEnds) {
  // With a blank table, 40 points are enough for the first row.
  setBlankHighScores();
  game.well[0][5].kind = 2;
  game.targetScore.set(40);
  game.awardedPoints.set(40);
  game.difficulty = 3;
  // One whole tick must find the end, enter the score in the table of difficulty 3 and open the
  // page. The cursor count of 1 below shows that the page's own update also runs in that same
  // tick.
  gameTick();
  EXPECT_TRUE(game.gameOver);
  EXPECT_EQ(menu.menuPage, HighScoresPage);
  EXPECT_EQ(menu.menuItemCount, 3);
  EXPECT_EQ(menu.shownDifficulty, 3);
  EXPECT_EQ(game.nameEntryRow, 0) << "the score took the first row";
  EXPECT_EQ(highScores.localScores[3].entries[0].score, 40);
  EXPECT_EQ(highScores.nameCursorTicks, 1) << "the name cursor blinks from the tick the game ended";
}

TEST_F(GameFixture, SparklesLastSixtyTicksAndSkipPunishmentCells) {
  clearWell();
  // Kind 6 is the punishment colour. It is the only cell in the well, so a sparkle could start
  // nowhere else during the 2000 updates.
  game.well[16][0].kind = 6;
  for (int i = 0; i < 2000; ++i) updateSparkles();
  EXPECT_FALSE(game.well[16][0].sparkling);
  game.well[16][1].kind = 2;
  game.well[16][1].sparkling = 1;
  game.sparkleCount = 1;
  // Blocking new sparkles matters here: otherwise the cell could start again by chance right after
  // its sixtieth update and the last checks would fail now and then.
  game.sparkleCount = 25;  // above the limit: no new sparkles start
  for (int i = 0; i < 59; ++i) updateSparkles();
  EXPECT_TRUE(game.well[16][1].sparkling);
  updateSparkles();
  EXPECT_FALSE(game.well[16][1].sparkling);
  EXPECT_EQ(game.sparkleCount, 24);
}

// The cells the blast reaches, relative to the anchor, by row offset: first and last column offset.
const std::pair<int, std::pair<int, int>> blastArea[] = {
    {-5, {-3, 2}}, {-4, {-4, 3}}, {-3, {-5, 4}}, {-2, {-5, 4}}, {-1, {-5, 4}},
    {0, {-5, 5}},  {1, {-5, 4}},  {2, {-5, 4}},  {3, {-4, 3}},  {4, {-3, 2}},
};

TEST_F(GameFixture, BlastReachesExactlyTheAreaFromEveryAnchor) {
  int areaSize = 0;
  for (auto& [dr, span] : blastArea) areaSize += span.second - span.first + 1;
  // Guards the table itself: the row widths 6 + 8 + 10 + 10 + 10 + 11 + 10 + 10 + 8 + 6 make 89.
  ASSERT_EQ(areaSize, 89);
  // Covers each anchor at which the 2x2 bomb fits inside the well, 16 rows by 9 columns. The well
  // is rebuilt for each one because a blast empties most of it.
  for (int row = 0; row <= 15; ++row)
    for (int column = 0; column <= 8; ++column) {
      SCOPED_TRACE("anchor row " + std::to_string(row) + " column " + std::to_string(column));
      startPlaying();
      for (int r = 0; r < wellRows; ++r) fillRow(r, 1);
      game.bomb = {column, row, 0.0f, 15, 0};
      detonateBomb();
      int expectedCells = 0;
      for (int r = 0; r < wellRows; ++r)
        for (int c = 0; c < wellColumns; ++c) {
          bool inArea = false;
          for (auto& [dr, span] : blastArea)
            if (r - row == dr && c - column >= span.first && c - column <= span.second) inArea = true;
          expectedCells += inArea;
          ASSERT_EQ(game.well[r][c].kind == -1, inArea) << "cell row " << r << " column " << c;
        }
      EXPECT_EQ(game.targetScore.get(), 5 * expectedCells);
      // The mark rises by the same amount as the target score, so both grow together through a
      // blast.
      EXPECT_EQ(game.performanceMark, 5 * expectedCells);
    }
}

TEST_F(GameFixture, BombInTheCornerColumns) {
  struct Case {
    int column, firstColumn, lastColumn, lastInOwnRow;
  };
  // The expected columns are written out by hand instead of taken from blastArea. The bomb's own
  // row reaches one column further right: 0 + 5 = 5 against 0 + 4 = 4 elsewhere. At column 8 the
  // wall cuts both off at 9.
  for (Case c : {Case{0, 0, 4, 5}, Case{8, 3, 9, 9}}) {
    startPlaying();
    for (int r = 0; r < wellRows; ++r) fillRow(r, 2);
    game.bomb = {c.column, 15, 0.0f, 15, 0};  // resting on the floor: rows 10..16
    detonateBomb();
    for (int r = 0; r < wellRows; ++r)
      for (int col = 0; col < wellColumns; ++col) {
        const bool destroyed = game.well[r][col].kind == -1;
        // The blast goes five rows up from the anchor on row 15, so nothing above row 10 may be
        // touched.
        if (r < 10) {
          EXPECT_FALSE(destroyed) << r << "," << col;
        }
        if (destroyed) {
          EXPECT_GE(col, c.firstColumn);
          EXPECT_LE(col, r == 15 ? c.lastInOwnRow : c.lastColumn) << "row " << r;
        }
      }
    EXPECT_EQ(game.well[15][c.lastInOwnRow].kind, -1);
  }
}

TEST_F(GameFixture, BombFallsRestsAndBurnsItsFuse) {
  clearWell();
  game.nextPiece = {1, 0, 0, 0.0f, 3};
  startBomb();
  game.fallSpeed = 10.0f;
  int ticks = 0;
  // Ends when the bomb comes to rest, which is also when it starts to burn. The limit keeps a bomb
  // that doesn't land from hanging the run.
  while (!game.bombExploding && ticks < 200) {
    updateBomb();
    ++ticks;
  }
  EXPECT_EQ(game.bomb.row, 15) << "rests with its lower row on row 16";
  EXPECT_EQ(game.pieceFalling, 1);
  EXPECT_EQ(game.piece.shape, 1) << "the next piece came into play";
  int fuse = 0;
  // The player already has the next piece while the fuse burns, so both go on side by side for
  // these 105 updates.
  while (game.bombExploding && fuse < 500) {
    updateBomb();
    ++fuse;
  }
  EXPECT_EQ(fuse, 105);
}

TEST_F(GameFixture, PerformanceCheckAtTheDivisor) {
  struct Case {
    int points;
    bool bomb;
  };
  for (Case c : {Case{170, true}, Case{169, false}, Case{500, true}, Case{0, false}}) {
    SCOPED_TRACE(std::to_string(c.points) + " points");
    startPlaying();
    // The cases sit on either side of 170, so they would prove nothing if the divisor had changed.
    ASSERT_EQ(game.performanceDivisor, 170);
    game.score.set(c.points);
    // One short of the interval, so the very next call is the one that judges. Both outcomes must
    // start the count again at 0.
    game.performanceTicks = 2999;
    checkPerformance();
    EXPECT_EQ(game.bombPending != 0, c.bomb);
    // Exactly one of the two happens: enough points earn a bomb, too few turn the next piece into
    // a big one of colour 6.
    EXPECT_EQ(game.nextPiece.shape >= 6, !c.bomb);
    if (!c.bomb) {
      EXPECT_EQ(game.nextPiece.colour, 6);
      EXPECT_STREQ(game.floatingText.text, "Take that !");
    }
    EXPECT_EQ(game.performanceTicks, 0);
    EXPECT_EQ(game.performanceMark, c.points);
  }
  // While a bomb falls a good check earns nothing, but the mark still moves.
  startPlaying();
  // Marks a bomb as already in play, so 400 points, which would otherwise earn one, must not queue
  // a second.
  game.pieceFalling = 0;
  game.score.set(400);
  game.performanceTicks = 2999;
  checkPerformance();
  EXPECT_FALSE(game.bombPending);
  EXPECT_EQ(game.performanceMark, 400);
}

TEST_F(GameFixture, ParticleFollowsItsParabola) {
  clearParticles();
  seedRandom(99);
  // The state is saved, the two draws are made here, and the state is put back so that
  // spawnParticle draws the same pair. This holds only while spawnParticle draws vx first and vy
  // second with these same ranges; another draw in front would break the match.
  const uint32_t saved = randomState();
  const int vx = randomInRange(-50, 50);
  const int vy = randomInRange(0, 100) - 150;
  seedRandom(saved);
  spawnParticle(400.0f, 300.0f, 3, PointerSpark);
  const Particle& p = game.particles[0];
  ASSERT_TRUE(p.active);
  // The particle moves one pixel sideways an update, so it reaches the top after |vx| updates.
  // With vx -30 that is 30 updates, x 370 and frame (30 / 2) % 20 = 15.
  const int steps = std::abs(vx);
  for (int i = 0; i < steps && p.active; ++i) updateParticles();
  if (vx != 0) {
    EXPECT_FLOAT_EQ(p.x, 400.0f + vx);
    EXPECT_NEAR(p.y, 300.0f + vy, 0.05) << "the top of the flight";
  }
  // Three frames, two ticks each.
  EXPECT_EQ(p.frame, (steps / 2) % 20);
}

TEST_F(GameFixture, StraightUpParticleIsRemovedAtItsFirstUpdate) {
  clearParticles();
  // Find a seed whose first draw gives vx = 0.
  uint32_t seed = 0;
  for (;; ++seed) {
    seedRandom(seed);
    if (randomInRange(-50, 50) == 0) break;
  }
  // The search used up the draw it was looking for, so the seed is set again for spawnParticle to
  // get that same 0. Without sideways movement there is no parabola to follow, and the first
  // update drops the particle.
  seedRandom(seed);
  spawnParticle(400.0f, 300.0f, 1, Debris);
  EXPECT_TRUE(game.particles[0].active);
  updateParticles();
  EXPECT_FALSE(game.particles[0].active);
}

// The pool's loops stop after the last record that may fly; every flying record must still be
// reached: one at the top of the pool, one set by hand after a reset, one left above a record
// that was freed and taken again, and a pool filled to its top.
TEST_F(GameFixture, ParticleLoopsReachEveryFlyingRecord) {
  // A spark that flies right along y = 300 for hundreds of updates.
  auto steady = [](int i) {
    // Written straight into the pool, past spawnParticle, so the loops cannot count on every
    // flying record having been announced to them.
    game.particles[i] = Particle{1, PointerSpark, 100.0f, 300.0f, 0, 1.0f, 0.0f, 0.0f, 300.0f, 0, 0};
  };
  // Far off the screen, so the next update frees the record.
  auto flyOut = [](int i) { game.particles[i].x = 5000.0f; };
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<int> watched;  // steady records, each to move one pixel an update
    int flying;                // records flying at the end
  };
  const std::vector<Case> cases = {
      {"the top record, the rest gone",
       [&] {
         // Fills the pool, then leaves only the last record flying. Loops that shortened their
         // range by the number of flying records would stop too early and miss it.
         spawnParticles(400.0f, 300.0f, 30.0f, 30.0f, 1, particleCount, Debris);
         for (int i = 0; i < particleCount - 1; ++i) flyOut(i);
         steady(particleCount - 1);
       },
       {particleCount - 1},
       1},
      {"set by hand after a reset",
       [&] {
         resetProgram();
         steady(700);
       },
       {700},
       1},
      {"above a record freed and taken again",
       [&] {
         for (int i = 0; i < 3; ++i) spawnParticle(400.0f, 300.0f, 1, PointerSpark);
         flyOut(0);
         flyOut(1);
         steady(2);
         updateParticles();  // frees 0 and 1
         spawnParticle(400.0f, 300.0f, 1, PointerSpark);
         EXPECT_TRUE(game.particles[0].active) << "the first free record is taken";
         steady(0);
         // The update above already moved record 2 on to 101; putting it back at 100 lets one
         // formula serve all watched records.
         game.particles[2].x = 100.0f;
       },
       {0, 2},
       2},
      {"a full pool",
       [&] {
         spawnParticles(400.0f, 300.0f, 30.0f, 30.0f, 1, particleCount, Debris);
         for (int i = 0; i < particleCount; ++i) steady(i);
       },
       {0, 1, 500, particleCount - 1},
       particleCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearParticles();
    c.setUp();
    // More than one update, because the first frees the records that flew out and may change the
    // loops' end; the later ones show that the watched records are still reached.
    for (int update = 1; update <= 3; ++update) {
      updateParticles();
      for (const int i : c.watched) {
        EXPECT_TRUE(game.particles[i].active) << "record " << i;
        // Exactly one pixel an update, so a record that is skipped or moved twice fails here.
        EXPECT_FLOAT_EQ(game.particles[i].x, 100.0f + static_cast<float>(update)) << "record " << i;
      }
      // particleEnd may lie too high but not too low: no record from there on may be flying.
      for (int i = particleEnd(); i < particleCount; ++i) ASSERT_FALSE(game.particles[i].active) << "record " << i;
    }
    EXPECT_EQ(activeParticleCount(), c.flying);
  }
}

TEST_F(GameFixture, FullPoolDropsNewParticles) {
  clearParticles();
  // Asks for 500 more than the pool holds. The surplus must be dropped without writing past the
  // last record.
  spawnParticles(400.0f, 300.0f, 30.0f, 30.0f, 1, 1500, Debris);
  EXPECT_EQ(activeParticleCount(), 1000);
}

TEST_F(GameFixture, FloatingTextLivesItsLifetime) {
  // The 200 is the lifetime in updates: after 199 the text still shows, and the 200th ends it.
  showFloatingText(310, 70, 14, 3, 10, 200, 0, "You on the first place !", FontId::Small);
  for (int i = 0; i < 199; ++i) updateFloatingText();
  EXPECT_TRUE(game.floatingText.active);
  updateFloatingText();
  EXPECT_FALSE(game.floatingText.active);
}

TEST(Scores, BiasedCountersHoldPlainValuesOutside) {
  resetProgram();
  game.targetScore.set(1234);
  // A new bias is drawn while a score is stored, so the stored form has to be converted along with
  // it or get would return a wrong number.
  drawScoreBias();
  EXPECT_EQ(game.targetScore.get(), 1234);
  uint32_t raw;
  // Copies the counter's first four bytes, as get would take the bias off again and hide what is
  // really stored.
  std::memcpy(&raw, &game.targetScore, sizeof raw);
  EXPECT_NE(raw, 1234u) << "the plain value must not stand in memory";
}

}  // namespace
