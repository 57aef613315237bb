/*
 * Moves and places the falling piece or bomb, testing each move against the well through
 * pieceFits. Spawning feeds from nextPiece, and pieceFalling decides whether sideways input steers
 * the piece or the bomb.
 */
#include "rules/piece.h"

#include "audio/sound.h"
#include "rules/game_state.h"
#include "rules/random.h"

// For example, the spawn position x = 427 gives (427 - 307) / 30 = column 4.
int columnAt(int x) { return (x - wellLeft) / cellSize; }
int rowAt(int y) { return (y - wellTop) / cellSize; }
int rowAt(float y) { return rowAt(static_cast<int>(y)); }

int shapeExtent(int shape, int rotation, bool rows) {
  const auto& grid = shapeTable[shape].grid[rotation];
  int extent = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (grid[r][c]) {
        const int index = rows ? r : c;
        if (index > extent) extent = index;
      }
  return extent;
}

// Cells above the well (negative rows) are not tested, so a piece may enter from above. The
// extents are checked first, which keeps the well lookup below inside the array.
bool pieceFits(int column, int row, int shape, int rotation) {
  if (column < 0) return false;
  if (column + shapeExtent(shape, rotation, false) >= wellColumns) return false;
  if (row + shapeExtent(shape, rotation, true) >= wellRows) return false;
  const auto& grid = shapeTable[shape].grid[rotation];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (grid[r][c] && row + r >= 0 && game.well[row + r][column + c].kind != EmptyCell) return false;
  return true;
}

// Writes without asking whether a cell is taken, and drops cells outside the well; callers test
// the fit beforehand.
void lockPiece(int column, int row, int shape, int rotation, int colour) {
  const auto& grid = shapeTable[shape].grid[rotation];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const int wellRow = row + r, wellColumn = column + c;
      if (grid[r][c] && wellRow >= 0 && wellRow < wellRows && wellColumn >= 0 && wellColumn < wellColumns)
        game.well[wellRow][wellColumn].kind = colour;
    }
}

void rotatePiece() {
  FallingPiece& piece = game.piece;
  const int count = shapeTable[piece.shape].rotationCount;
  piece.rotation += 1;
  if (piece.rotation >= count) piece.rotation = 0;
  if (!pieceFits(columnAt(piece.x), rowAt(piece.y), piece.shape, piece.rotation)) {
    // Undoes the turn, wrapping back from 0 to the last rotation.
    piece.rotation -= 1;
    if (piece.rotation < 0) piece.rotation = count - 1;
  }
}

// Shifts the falling piece, or the bomb while it falls instead, one column if it fits.
static void movePieceSideways(int step) {
  if (game.pieceFalling == 1) {
    FallingPiece& piece = game.piece;
    if (pieceFits(columnAt(piece.x) + step, rowAt(piece.y) + 1, piece.shape, piece.rotation))
      piece.x += cellSize * step;
  } else if (pieceFits(game.bomb.column + step, game.bomb.row + 1, 5, 0)) {
    // Shape 5 is the 2 x 2 square, so it stands in for the bomb in the fit test.
    game.bomb.column += step;
  }
}

void movePieceLeft() { movePieceSideways(-1); }
void movePieceRight() { movePieceSideways(+1); }

void spawnPiece() {
  game.fallSpeed = game.normalFallSpeed;
  // The bomb takes this turn; nextPiece is untouched and comes with the following spawn.
  if (game.bombPending == 1) {
    playSound(Menu1Sound);
    startBomb();
    return;
  }
  // y = 0 lies above wellTop, so the piece starts at row -1.
  game.piece = {game.nextPiece.shape, 0, 427, 0.0f, game.nextPiece.colour};
  chooseNextPiece();
}

void chooseNextPiece() {
  // The upper bound is excluded: shapes 0..5 and colours 0..5, drawn in that order from the shared
  // sequence.
  game.nextPiece.shape = randomInRange(0, 6);
  game.nextPiece.colour = randomInRange(0, PunishmentColour);
}

void clearWell() {
  for (auto& row : game.well)
    for (Cell& cell : row) cell = Cell{EmptyCell, 0, 0, 0, 0, 0};
}

void startBomb() {
  Bomb& bomb = game.bomb;
  bomb.column = 4;
  game.pieceFalling = 0;
  game.bombPending = 0;
  game.bombExploding = 0;
  bomb.frameTicks = 0;
  bomb.frame = 0;
  bomb.row = 0;
  bomb.fall = 0.0f;
}
