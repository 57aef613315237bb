#include "render/frame.h"

#include "render/assets.h"
#include "render/blit.h"
#include "render/menu_draw.h"
#include "render/panel.h"
#include "render/present.h"
#include "render/well.h"
#include "rules/game_state.h"

using platform::DisplayResult;

void renderFrame() {
  // Without pixels every picture of the frame is left out: none of them is seen or answers
  // anything. What the frame asks of the machine stays: the time of day for the clock (and so
  // its colon), and the flip with its restore after a loss.
  if (!platform::drawsPixels()) {
    readClock();
    presentFrame();
    return;
  }
  const bool inMenu = game.inMenu;
  const bool playScene = !inMenu && game.wellSettled;

  blitOpaque(0, 0, resursSurface, {0, 0, 800, 600});
  if (!inMenu) drawWell();
  drawNextPiece();
  if (game.pieceFalling == 1 && playScene) drawFallingPiece();
  if ((game.pieceFalling == 0 || game.bombExploding) && playScene) drawBomb();
  if (game.floatingText.active && !inMenu) drawFloatingText();
  drawPerformanceBar();
  drawPerformanceGauge();
  drawClock();
  drawMusicButtons();
  if (inMenu && !game.gameOver) drawPauseOverlay();
  drawScoreAndLevel();
  drawInfoPanel();
  if (inMenu) drawMenu();
  // The strip above the well hides new pieces and a top-row fuse until they pass y = 34.
  blitOpaque(307, 0, resursSurface, {307, 0, 607, 34});
  drawParticles();
  drawCursor();
  presentFrame();
}
