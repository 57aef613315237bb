// Where the well is drawn: its cells, sliding and sparkling ones, the falling piece cut at the
// top strip, the next piece or the bomb in the preview, and the bomb over the well.
#include "render/well.h"
#include "draw_fixture.h"
#include "render/assets.h"
#include "render/frame.h"

namespace rendertest {
namespace {

TEST_F(DrawTest, WellCellsStandAtTheirPlaces) {
  for (auto& row : game.well)
    for (Cell& cell : row) cell = Cell{-1, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    int row, column;
    Cell cell;
    int x, y;
    Pixel shows;
  };
  const Case cases[] = {
      {"top left", 0, 0, {0, 0, 0, 0, 0, 0}, 307, 56, px(tileColour(0))},
      {"bottom right", 16, 9, {5, 0, 0, 0, 0, 0}, 577, 536, px(tileColour(5))},
      {"punishment colour", 8, 4, {6, 0, 0, 0, 0, 0}, 427, 296, px(tileColour(6))},
      {"sliding 12 pixels lower", 3, 0, {2, 12, 30, 0, 0, 0}, 307, 158, px(tileColour(2))},
      {"sparkle frame 2", 5, 6, {3, 0, 0, 1, 2, 0}, 487, 206, px(sparkleColour(3, 2))},
      {"sparkle frame 7 shows picture 4", 6, 1, {1, 0, 0, 1, 7, 0}, 337, 236, px(sparkleColour(1, 4))},
      {"sparkle frame 11 shows picture 0", 7, 2, {4, 0, 0, 1, 11, 0}, 367, 266, px(sparkleColour(4, 0))},
  };
  for (const Case& c : cases) game.well[c.row][c.column] = c.cell;
  drawWell();
  for (const Case& c : cases) EXPECT_EQ(tileAt(c.x, c.y), c.shows) << c.what;
  // Keyed corners show what lies under the tile; an empty cell draws nothing.
  EXPECT_EQ(backPixel(307, 56), backgroundPixel);
  EXPECT_EQ(backPixel(308, 57), backgroundPixel);
  EXPECT_EQ(backPixel(309, 56), px(tileColour(0)));
  EXPECT_EQ(tileAt(337, 56), backgroundPixel);
  // The sliding cell sits 12 pixels below its row: its row's first 12 lines show the background.
  EXPECT_EQ(backPixel(320, 56 + 90 + 5), backgroundPixel);
}

TEST_F(DrawTest, FullWellDrawsEveryTileAndALowerRowCoversASlidingOne) {
  for (int r = 0; r < wellRows; ++r)
    for (int c = 0; c < wellColumns; ++c) game.well[r][c] = Cell{(r + c) % 7, 0, 0, 0, 0, 0};
  game.well[4][3].slideOffset = 20;
  drawWell();
  for (int r = 0; r < wellRows; ++r)
    for (int c = 0; c < wellColumns; ++c)
      if (r != 4 || c != 3) {
        ASSERT_EQ(tileAt(307 + 30 * c, 56 + 30 * r), px(tileColour((r + c) % 7))) << r << "," << c;
      }
  // Row 4's cell of column 3 stands 20 pixels low: a gap above it, its own tile below the gap.
  EXPECT_EQ(backPixel(307 + 90 + 15, 176 + 10), backgroundPixel);
  EXPECT_EQ(backPixel(307 + 90 + 15, 176 + 25), px(tileColour(0)));
  // The sliding cell of row 4 reaches 20 pixels into row 5, whose own cell is drawn over it.
  EXPECT_EQ(backPixel(307 + 90 + 15, 56 + 150 + 5), px(tileColour((5 + 3) % 7)));
}

TEST_F(DrawTest, FallingPieceIsTruncatedAndHiddenAboveTheTopStrip) {
  game.pieceFalling = 1;
  game.wellSettled = 1;
  game.piece = {5, 0, 307 + 60, 44.5f, 2};  // the square: grid rows 0-1, columns 0-1
  drawFallingPiece();
  EXPECT_EQ(tileAt(367, 44), px(tileColour(2)));
  EXPECT_EQ(backPixel(367 + 15, 43), backgroundPixel);
  EXPECT_EQ(backPixel(367 + 15, 44 + 59), px(tileColour(2)));

  // A grid top at y = 10 shows only below y = 34: the frame repaints the strip above the well.
  game.piece = {5, 0, 307, 10.9f, 1};
  renderFrame();
  EXPECT_EQ(shownPixel(320, 33), backgroundPixel);
  EXPECT_EQ(shownPixel(320, 34), px(tileColour(1)));
  EXPECT_EQ(shownPixel(320, 69), px(tileColour(1)));
}

TEST_F(DrawTest, NextPieceIsCentredInThePreviewOrTheBombStandsThere) {
  bombAnimSurface = makeSurface(900, 90,
                                [](int x, int) { return rgb(static_cast<uint8_t>(10 + 15 * (x / 60)), 0, 90); });
  game.nextPiece = {0, 0, 0, 0.0f, 4};  // ".X.. / XXX.": rows 0-1, columns 0-2: grid at (90, 365)
  drawNextPiece();
  EXPECT_EQ(tileAt(120, 365), px(tileColour(4)));
  EXPECT_EQ(tileAt(90, 395), px(tileColour(4)));
  EXPECT_EQ(tileAt(150, 395), px(tileColour(4)));
  EXPECT_EQ(tileAt(90, 365), backgroundPixel);

  platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
  game.nextPiece = {4, 0, 0, 0.0f, 1};  // the upright bar: rows 0-3, column 0: grid at (120, 335)
  drawNextPiece();
  EXPECT_EQ(tileAt(120, 335), px(tileColour(1)));
  EXPECT_EQ(tileAt(120, 425), px(tileColour(1)));

  platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
  game.bombPending = 1;
  drawNextPiece();
  EXPECT_EQ(backPixel(105, 350), px(rgb(10, 0, 90)));  // frame 0
  EXPECT_EQ(backPixel(164, 439), px(rgb(10, 0, 90)));
  EXPECT_EQ(backPixel(104, 350), backgroundPixel);
  EXPECT_EQ(countBackPixels({0, 0, 800, 600}, px(tileColour(1))), 0) << "no piece while a bomb is next";
}

TEST_F(DrawTest, BombStandsOverItsCellsInItsFuseFrame) {
  bombAnimSurface = makeSurface(900, 90,
                                [](int x, int) { return rgb(static_cast<uint8_t>(10 + 15 * (x / 60)), 0, 90); });
  game.bomb = {4, 0, 0.0f, 3, 0};
  drawBomb();
  EXPECT_EQ(backPixel(427, 26), px(rgb(55, 0, 90)));  // frame 3: source x 180
  EXPECT_EQ(backPixel(486, 115), px(rgb(55, 0, 90)));
  EXPECT_EQ(backPixel(426, 26), backgroundPixel);

  platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
  game.bomb = {2, 5, 12.75f, 14, 0};  // y = 30 * 5 + 26 + 12.75, truncated: 188
  drawBomb();
  EXPECT_EQ(backPixel(367, 188), px(rgb(220, 0, 90)));
  EXPECT_EQ(backPixel(367, 187), backgroundPixel);
}

}  // namespace
}  // namespace rendertest
