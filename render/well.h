// Drawing what moves in and around the well: the settled cells with their sparkle and slide,
// the falling piece, the next-piece preview, the bomb and its fuse, the wave text and the
// particles. Each reads the game state of the moment and changes nothing but the back buffer.
#pragma once

void drawWell();
// One shape's squares with its 4 x 4 grid's top-left corner at (x, y).
void drawPiece(int x, int y, int shape, int rotation, int colour);
void drawFallingPiece();
void drawNextPiece();
void drawBomb();
void drawFloatingText();
void drawParticles();
// The sparkle picture (0 to 5) a sparkle frame (0 to 11) shows: up and back down.
int sparklePicture(int sparkleFrame);
