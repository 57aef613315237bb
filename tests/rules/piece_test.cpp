// Pieces: their cells on the well, the fit test, locking, moving, rotating and the next piece.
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

TEST(CellPosition, TruncatesTowardZero) {
  struct Case {
    int y, row;
  };
  for (Case c : {Case{0, -1}, {26, -1}, {27, 0}, {85, 0}, {86, 1}, {115, 1}, {116, 2}, {565, 16}}) {
    EXPECT_EQ(rowAt(c.y), c.row) << "y " << c.y;
  }
  EXPECT_EQ(rowAt(26.9f), -1);
  EXPECT_EQ(columnAt(307), 0);
  EXPECT_EQ(columnAt(577), 9);
  EXPECT_EQ(columnAt(306), 0);  // truncation toward zero
}

TEST_F(GameFixture, FitTest) {
  clearWell();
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
  lockPiece(4, -1, 4, 0, 3);  // vertical I: rows -1..2
  for (int row = 0; row < 3; ++row) EXPECT_EQ(game.well[row][4].kind, 3) << row;
  EXPECT_EQ(game.well[3][4].kind, -1);
  game.well[0][0].slideOffset = 7;
  lockPiece(0, 0, 5, 0, 1);
  EXPECT_EQ(game.well[0][0].slideOffset, 7) << "locking changes only the kind";
}

TEST_F(GameFixture, RotationRefusedAtTheWallKeepsThePlace) {
  for (int column = 0; column < 10; ++column) {
    clearWell();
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
  for (int i = 0; i < 12; ++i) movePieceRight();
  EXPECT_EQ(columnAt(game.piece.x), 6);
}

TEST_F(GameFixture, BombMovesAsA2x2BlockOneRowLower) {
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
  game.fallSpeed = 10.0f;
  spawnPiece();
  EXPECT_EQ(game.piece.shape, 3);
  EXPECT_EQ(game.piece.colour, 2);
  EXPECT_EQ(game.piece.x, 427);
  EXPECT_EQ(game.piece.y, 0.0f);
  EXPECT_EQ(game.fallSpeed, 1.5f);
  for (int i = 0; i < 200; ++i) {
    chooseNextPiece();
    ASSERT_GE(game.nextPiece.shape, 0);
    ASSERT_LE(game.nextPiece.shape, 5);
    ASSERT_LE(game.nextPiece.colour, 5);
  }
  // A pending bomb takes the next piece's place; the next piece waits.
  game.nextPiece = {2, 0, 0, 0.0f, 4};
  game.bombPending = 1;
  spawnPiece();
  EXPECT_EQ(game.pieceFalling, 0);
  EXPECT_EQ(game.bomb.column, 4);
  EXPECT_EQ(game.bombPending, 0);
  EXPECT_EQ(game.nextPiece.shape, 2);
}

}  // namespace
