// The playfield's pictures, all keyed blits from the sprite sheets: cell tiles of 30 x 30 at
// (30 * colour, 0) of Blocks, sparkle pictures at (30 * picture, 30 * colour) of Blend, bomb
// frames of 60 x 90 at (60 * frame, 0) of BombAnim, particles of 9 x 9 at (9 * colour,
// 9 * frame) of balls.
#include "render/well.h"

#include <cstring>

#include "render/assets.h"
#include "render/blit.h"
#include "render/fonts.h"
#include "render/sine.h"
#include "rules/effects.h"
#include "rules/game_state.h"

namespace {

// Float to int toward zero; a value no int holds becomes one no blit accepts.
int truncated(double value) {
  if (!(value > -1e9 && value < 1e9)) return -1000000000;
  return static_cast<int>(value);
}

platform::Rect tile(int colour) { return {cellSize * colour, 0, cellSize * colour + cellSize, cellSize}; }

}  // namespace

int sparklePicture(int sparkleFrame) { return sparkleFrame < 6 ? sparkleFrame : 11 - sparkleFrame; }

void drawWell() {
  for (int r = 0; r < wellRows; ++r) {
    for (int c = 0; c < wellColumns; ++c) {
      const Cell& cell = game.well[r][c];
      if (cell.kind == EmptyCell) continue;
      const int x = wellLeft + cellSize * c;
      const int y = wellTop + cellSize * r + cell.slideOffset;
      if (cell.sparkling) {
        const int p = sparklePicture(cell.sparkleFrame);
        blitKeyed(x, y, blendSurface, {30 * p, 30 * cell.kind, 30 * p + 30, 30 * cell.kind + 30});
      } else {
        blitKeyed(x, y, blocksSurface, tile(cell.kind));
      }
    }
  }
}

void drawPiece(int x, int y, int shape, int rotation, int colour) {
  const auto& grid = shapeTable[shape].grid[rotation];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (grid[i][j] == 1) blitKeyed(x + cellSize * j, y + cellSize * i, blocksSurface, tile(colour));
}

void drawFallingPiece() {
  const FallingPiece& p = game.piece;
  drawPiece(p.x, truncated(p.y), p.shape, p.rotation, p.colour);
}

void drawNextPiece() {
  if (game.bombPending) {
    blitKeyed(105, 350, bombAnimSurface, {0, 0, 60, 90});
    return;
  }
  const FallingPiece& next = game.nextPiece;
  const auto& grid = shapeTable[next.shape].grid[0];
  int lastRow = 0, lastColumn = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (grid[i][j] == 1) {
        if (i > lastRow) lastRow = i;
        if (j > lastColumn) lastColumn = j;
      }
  drawPiece(120 - 15 * lastColumn, 380 - 15 * lastRow, next.shape, 0, next.colour);
}

void drawBomb() {
  const Bomb& bomb = game.bomb;
  const int x = wellLeft + cellSize * bomb.column;
  const int y = truncated(static_cast<float>(30 * bomb.row + 26) + bomb.fall);
  blitKeyed(x, y, bombAnimSurface, {60 * bomb.frame, 0, 60 * bomb.frame + 60, 90});
}

void drawFloatingText() {
  const FloatingText& t = game.floatingText;
  TextGroup text;
  if (!text) return;
  text.font(fontFor(t.font));
  const int length = static_cast<int>(strnlen(t.text, sizeof t.text));
  for (int i = 0; i < length; ++i) {
    const int x = t.x + t.letterSpacing * i;
    // age * waveSpeed is near enough an angle in degrees; spacing * i and the phase are radians.
    const float angle = static_cast<float>(t.age * t.waveSpeed) / 57.32484f + static_cast<float>(t.letterSpacing * i) +
                        static_cast<float>(t.wavePhase);
    const int y = truncated(t.y + t.waveAmplitude * portableSine(static_cast<double>(angle)));
    const std::string_view letter(&t.text[i], 1);
    text.shadow(x, y, letter);
    text.draw(x, y, letter, 0xC8C8C8);
  }
}

void drawParticles() {
  const int end = particleEnd();
  for (int i = 0; i < end; ++i) {
    const Particle& p = game.particles[i];
    if (!p.active) continue;
    blitKeyed(truncated(p.x), truncated(p.y), ballsSurface,
              {9 * p.colour, 9 * p.frame, 9 * p.colour + 9, 9 * p.frame + 9});
  }
}
