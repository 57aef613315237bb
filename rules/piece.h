// Putting pieces into play, moving, rotating, the fit test and locking into the well.
// A piece moves sideways in whole columns but falls smoothly, so every test turns the
// pixel position into a cell first and tests one row below the row of its top edge.
#pragma once

// Cell of a pixel position; divisions truncate toward zero (row 0 is 59 pixels tall).
int columnAt(int x);
int rowAt(int y);
int rowAt(float y);
// The largest row (rows) or column index holding a solid cell in that rotation's grid.
int shapeExtent(int shape, int rotation, bool rows);
// Does the grid with its top-left corner at (column, row) fit the well?
bool pieceFits(int column, int row, int shape, int rotation);
void lockPiece(int column, int row, int shape, int rotation, int colour);
void rotatePiece();
void movePieceLeft();
void movePieceRight();
void spawnPiece();
void chooseNextPiece();
void clearWell();
void startBomb();
