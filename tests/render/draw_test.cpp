// Where things are drawn: well cells, pieces, the preview, the bomb, digits and the clock, the
// gauge, the music buttons, the menu pages with the high-score rows, and the frame's order.
#include <cstring>

#include "audio/music.h"
#include "persist/highscores.h"
#include "platform/headless/headless.h"
#include "platform/headless/screen.h"
#include "render/assets.h"
#include "render/fonts.h"
#include "render/frame.h"
#include "render/menu_draw.h"
#include "render/panel.h"
#include "render/well.h"
#include "render_fixture.h"
#include "rules/game_state.h"
#include "shell/main_loop.h"
#include "shell/menus.h"

namespace rendertest {
namespace {

using platform::ColorRef;
using platform::rgb;

// Red rises by 25 per kind, from 60 to 210 for kind 6. That stays within a byte and is more than
// the step of 8 that 16-bit colour can tell apart in red, so the seven kinds remain distinct on
// the surface.
ColorRef tileColour(int kind) { return rgb(static_cast<uint8_t>(60 + 25 * kind), 200, 120); }
// Green 90 sets sparkles apart from tiles, which have 200. Red tells the kind and blue the
// picture, so one pixel shows which cell of the sheet was drawn.
ColorRef sparkleColour(int kind, int picture) {
  return rgb(static_cast<uint8_t>(60 + 25 * kind), 90, static_cast<uint8_t>(20 + 30 * picture));
}
// Surfaces hold 16-bit pixels, so an expected colour goes through the same rounding before it is
// compared.
Pixel px(ColorRef c) { return platform::colorRefTo565(c); }

// Base of the drawing tests. Derived fixtures call this SetUp first and add their own pictures, so
// a test can rely on tiles and sparkles being there in each of them.
class DrawTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Tiles: each a colour of its own, with a 2 x 2 black (key) corner at the top left.
    blocksSurface = makeSurface(
        210, 30, [](int x, int y) { return x % 30 < 2 && y < 2 ? keyBlack : tileColour(x / 30); }, keyBlack);
    // The sheet has a row for each kind and a column for each picture: 210 / 30 = 7 kinds and 180
    // / 30 = 6 pictures.
    blendSurface = makeSurface(
        180, 210, [](int x, int y) { return sparkleColour(y / 30, x / 30); }, keyBlack);
    // The frame hides the well while the menu is open, so the fixture starts in play; MenuTest
    // turns this round.
    game.inMenu = 0;
    game.gameOver = 0;
  }

  // The colour that fills the tile whose top-left corner is at (x, y): read away from its keyed corner.
  Pixel tileAt(int x, int y) { return backPixel(x + 15, y + 15); }
};

TEST_F(DrawTest, WellCellsStandAtTheirPlaces) {
  // A kind of -1 is an empty cell. The whole well is emptied first, so that only the cells of the
  // cases are drawn.
  for (auto& row : game.well)
    for (Cell& cell : row) cell = Cell{-1, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    int row, column;
    Cell cell;
    int x, y;
    Pixel shows;
  };
  // A cell's corner is at 307 + 30 * column, 56 + 30 * row, plus its slide: row 16, column 9 gives
  // 577, 536, and row 3 sliding by 12 gives 56 + 90 + 12 = 158. Sparkle frame 2 shows picture 2,
  // while frames 7 and 11 fit 11 - frame, pictures 4 and 0: the pictures run forward and then
  // back.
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
  // (308, 57) is the last pixel of the 2 x 2 keyed corner and (309, 56) the first beside it, which
  // pins the edge of the key on both sides.
  EXPECT_EQ(backPixel(308, 57), backgroundPixel);
  EXPECT_EQ(backPixel(309, 56), px(tileColour(0)));
  EXPECT_EQ(tileAt(337, 56), backgroundPixel);
  // The sliding cell sits 12 pixels below its row: its row's first 12 lines show the background.
  EXPECT_EQ(backPixel(320, 56 + 90 + 5), backgroundPixel);
}

TEST_F(DrawTest, FullWellDrawsEveryTileAndALowerRowCoversASlidingOne) {
  for (int r = 0; r < wellRows; ++r)
    for (int c = 0; c < wellColumns; ++c) game.well[r][c] = Cell{(r + c) % 7, 0, 0, 0, 0, 0};
  // Cell (4, 3) has kind (4 + 3) % 7 = 0. Its row starts at y 176, so the tile now covers 196 to
  // 225, while row 5 starts at 206. That leaves a gap from 176, ten lines of the sliding tile from
  // 196, and from 206 the overlap, where row 5 must win. This works only when rows are drawn from
  // top to bottom.
  game.well[4][3].slideOffset = 20;
  drawWell();
  for (int r = 0; r < wellRows; ++r)
    for (int c = 0; c < wellColumns; ++c)
      if (r != 4 || c != 3) {
        ASSERT_EQ(tileAt(307 + 30 * c, 56 + 30 * r), px(tileColour((r + c) % 7))) << r << "," << c;
      }
  // Row 4's cell of column 3 stands 20 pixels low: a gap above it, its own tile below the gap.
  EXPECT_EQ(backPixel(307 + 90 + 15, 176 + 10), backgroundPixel);
  // y 201 lies in the ten lines where the sliding tile is not yet covered.
  EXPECT_EQ(backPixel(307 + 90 + 15, 176 + 25), px(tileColour(0)));
  // The sliding cell of row 4 reaches 20 pixels into row 5, whose own cell is drawn over it.
  EXPECT_EQ(backPixel(307 + 90 + 15, 56 + 150 + 5), px(tileColour((5 + 3) % 7)));
}

TEST_F(DrawTest, FallingPieceIsTruncatedAndHiddenAboveTheTopStrip) {
  // Both flags are set so that the piece is drawn in the well; the paused-frame test below sets
  // the same pair.
  game.pieceFalling = 1;
  game.wellSettled = 1;
  game.piece = {5, 0, 307 + 60, 44.5f, 2};  // the square: grid rows 0-1, columns 0-1
  drawFallingPiece();
  // The height 44.5 becomes 44, not 45. The square is two tiles high and covers 44 to 103, so the
  // checks are the line above it and its last line, 44 + 59.
  EXPECT_EQ(tileAt(367, 44), px(tileColour(2)));
  EXPECT_EQ(backPixel(367 + 15, 43), backgroundPixel);
  EXPECT_EQ(backPixel(367 + 15, 44 + 59), px(tileColour(2)));

  // A grid top at y = 10 shows only below y = 34: the frame repaints the strip above the well.
  game.piece = {5, 0, 307, 10.9f, 1};
  // The strip is repainted by the frame and not by drawFallingPiece, so this part needs a whole
  // frame and reads the shown picture instead of the back buffer. From y 10 the square reaches
  // down to 69.
  renderFrame();
  EXPECT_EQ(shownPixel(320, 33), backgroundPixel);
  EXPECT_EQ(shownPixel(320, 34), px(tileColour(1)));
  EXPECT_EQ(shownPixel(320, 69), px(tileColour(1)));
}

TEST_F(DrawTest, NextPieceIsCentredInThePreviewOrTheBombStandsThere) {
  // The strip has 900 / 60 = 15 frames of 60 x 90, and frame n has red 10 + 15 * n, so the colour
  // of a pixel gives the frame: 55 is frame 3 and 220 is frame 14.
  bombAnimSurface = makeSurface(900, 90,
                                [](int x, int) { return rgb(static_cast<uint8_t>(10 + 15 * (x / 60)), 0, 90); });
  // Pieces and bomb share the centre (135, 395). This piece is 90 x 60, so its corner is at 90,
  // 365; the upright bar is 30 x 120, at 120, 335; the bomb is 60 x 90, at 105, 350.
  game.nextPiece = {0, 0, 0, 0.0f, 4};  // ".X.. / XXX.": rows 0-1, columns 0-2: grid at (90, 365)
  drawNextPiece();
  EXPECT_EQ(tileAt(120, 365), px(tileColour(4)));
  EXPECT_EQ(tileAt(90, 395), px(tileColour(4)));
  EXPECT_EQ(tileAt(150, 395), px(tileColour(4)));
  EXPECT_EQ(tileAt(90, 365), backgroundPixel);

  // Puts the background back over the whole buffer, so that the picture drawn before cannot
  // satisfy or spoil the next checks.
  platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
  game.nextPiece = {4, 0, 0, 0.0f, 1};  // the upright bar: rows 0-3, column 0: grid at (120, 335)
  drawNextPiece();
  EXPECT_EQ(tileAt(120, 335), px(tileColour(1)));
  EXPECT_EQ(tileAt(120, 425), px(tileColour(1)));

  platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
  // nextPiece is left as it was, so the test shows that the pending bomb takes precedence over a
  // piece that is still set.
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
  // Column 4 gives x 307 + 120 = 427, and row 0 gives y 26, 30 pixels above the well's first row.
  // The picture is 60 x 90, so its last pixel is at 486, 115.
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

// Digit glyphs whose face and shadow each tell their digit.
ColorRef digitFace(int g) { return rgb(static_cast<uint8_t>(100 + 12 * g), 50, 200); }
// Varies in green where the face varies in red, so that a face is never taken for a shadow. Glyph
// 10 is the colon, and its values, 220 for the face and 140 here, still fit in a byte.
ColorRef digitShadow(int g) { return rgb(10, static_cast<uint8_t>(20 + 12 * g), 30); }

// Adds a digit sheet of 198 / 18 = 11 glyphs, the ten digits and the colon, with faces in the
// upper 28 lines and shadows in the lower 28.
class DigitsTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    digits1Surface = makeSurface(
        198, 56,
        [](int x, int y) {
          // The first and last column of each glyph are keyed, so the opaque part is 16 pixels
          // wide, columns 1 to 16.
          if (x % 18 == 0 || x % 18 == 17) return keyRed;
          return y < 28 ? digitFace(x / 18) : digitShadow(x / 18);
        },
        keyRed);
  }
  // The digit whose face stands at (x, y), -1 for none.
  int faceAt(int x, int y) {
    // Looks at one pixel well inside the glyph and compares it with all eleven face colours. The
    // answer 10 means the colon.
    for (int g = 0; g <= 10; ++g)
      if (backPixel(x + 8, y + 8) == px(digitFace(g))) return g;
    return -1;
  }
  // The shadow lies 3 pixels right and 3 down. Its opaque part ends at x + 3 + 16 = x + 19 and y +
  // 3 + 27 = y + 30, while the face ends at x + 16, y + 27, so this pixel can belong only to the
  // shadow.
  bool shadowOf(int x, int y, int g) { return backPixel(x + 19, y + 29) == px(digitShadow(g)); }
};

TEST_F(DigitsTest, ScoreAndLevelDigitsStandTwentyPixelsApartWithShadows) {
  struct Case {
    int score, level;
    int digits[6], levelDigits[2];
  };
  // Too large a number loses its leading digits: 1234567 shows 234567, and level 123 shows 23. A
  // negative score shows zeros.
  const Case cases[] = {
      {0, 1, {0, 0, 0, 0, 0, 0}, {0, 1}},
      {3000, 7, {0, 0, 3, 0, 0, 0}, {0, 7}},
      {987654, 12, {9, 8, 7, 6, 5, 4}, {1, 2}},
      {1234567, 123, {2, 3, 4, 5, 6, 7}, {2, 3}},  // only the lowest digits fit
      {-5, 0, {0, 0, 0, 0, 0, 0}, {0, 0}},
  };
  // The buffer is not repainted between cases. All glyphs of this sheet have the same opaque area,
  // so a new digit covers the old one completely.
  for (const Case& c : cases) {
    game.score.set(c.score);
    game.level = c.level;
    drawScoreAndLevel();
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(faceAt(85 + 20 * i, 130), c.digits[i]) << c.score << " digit " << i;
      EXPECT_TRUE(shadowOf(85 + 20 * i, 130, c.digits[i])) << c.score << " digit " << i;
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(faceAt(160 + 20 * i, 180), c.levelDigits[i]) << c.level;
  }
  // The key column of each glyph shows what lies beneath.
  EXPECT_EQ(backPixel(85 + 17, 131), backgroundPixel);
}

TEST_F(DigitsTest, ClockShowsHoursAndMinutesWithAColonThatBlinksEachSecond) {
  // 09:05:30 on the headless wall clock.
  const int64_t target = 946684800 + 9 * 3600 + 5 * 60 + 30;
  // Moves virtual time to a whole second, so that the division below loses nothing and the later
  // steps of 1000, 500 and 500 ms land where their comments say. A time of 12,300 ms, for example,
  // is moved on by 700.
  if (headless::now() % 1000 != 0) headless::advance(1000 - headless::now() % 1000);
  // The wall clock is the start time plus the virtual seconds gone by, so those seconds are taken
  // off the target.
  headless::setStartTime(target - headless::now() / 1000);
  // drawClock remembers the last second and the colon's state between calls. Starting from 0 and
  // hidden makes second 30 count as new, which turns the colon on.
  clockSecond = 0;
  colonVisible = false;
  drawClock();
  EXPECT_EQ(faceAt(650, 50), 0);
  EXPECT_EQ(faceAt(670, 50), 9);
  EXPECT_EQ(faceAt(700, 50), 0);
  EXPECT_EQ(faceAt(720, 50), 5);
  EXPECT_EQ(faceAt(685, 50), 10) << "a new second shows the colon";
  EXPECT_EQ(backPixel(688 + 16, 53 + 27), px(digitShadow(10)));

  // The colon changes only when the second does: off at 31, still off half a second later, on
  // again at 32.
  const bool states[] = {false, false, true};  // 09:05:31, 09:05:31.5, 09:05:32
  const int steps[] = {1000, 500, 500};
  for (int i = 0; i < 3; ++i) {
    headless::advance(steps[i]);
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    drawClock();
    EXPECT_EQ(faceAt(685, 50) == 10, states[i]) << "step " << i;
  }
  // The start time outlives the test, so it is set back for the tests that follow. The checks
  // above do not end the test when they fail, so this line is still reached.
  headless::setStartTime(946684800);
}

TEST_F(DrawTest, PerformanceBarAndGaugeFollowTicksAndPoints) {
  statSurface = solidSurface(127, 4, rgb(0, 250, 0));
  curBmp1Surface = solidSurface(86, 102, rgb(200, 0, 0));
  curBmp2Surface = solidSurface(78, 88, rgb(0, 0, 200));
  curSurface = makeSurface(
      30, 30, [](int x, int) { return x < 5 ? keyBlack : rgb(250, 250, 0); }, keyBlack);
  struct Case {
    int ticks, points;
    int barWidth, markerX;
    bool firstPicture;
  };
  // The bar is 127 * ticks / 3000 wide, rounded down: 1500 gives 63 and 2999 gives 126, while 3100
  // would give 131, more than the picture has, and nothing is drawn. The marker positions fit 640
  // + 55 * points / 200, so 100 points give 667; it stops at 750 for 500 points and at 640 for
  // negative ones.
  const Case cases[] = {
      {0, 0, 0, 640, true},         {1500, 100, 63, 667, true}, {2999, 300, 126, 722, false},
      {3000, 500, 127, 750, false}, {3100, -50, 0, 640, true},  // past the interval: the bar does not fit
  };
  game.performanceDivisor = 200;
  // Points are counted from this mark, so a score of 1000 + 300 means 300 points.
  game.performanceMark = 1000;
  for (const Case& c : cases) {
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    game.performanceTicks = c.ticks;
    game.score.set(1000 + c.points);
    drawPerformanceBar();
    drawPerformanceGauge();
    // The bar is 4 lines high, so the area holds four pixels for each column: 252 for a width of
    // 63.
    EXPECT_EQ(countBackPixels({643, 254, 800, 258}, px(rgb(0, 250, 0))), 4 * c.barWidth) << c.ticks;
    // The marker's first five columns are keyed, which makes x + 5 its first visible column and x
    // + 4 the last that shows the background.
    EXPECT_EQ(backPixel(c.markerX + 5, 120), px(rgb(250, 250, 0))) << c.points;
    EXPECT_EQ(backPixel(c.markerX + 4, 121), backgroundPixel) << "the marker's keyed part";
    // Comparing each test with the flag checks both ways: the expected picture is there and the
    // other one is not.
    EXPECT_EQ(backPixel(620, 237) == px(rgb(200, 0, 0)), c.firstPicture) << c.points;
    EXPECT_EQ(backPixel(793, 230) == px(rgb(0, 0, 200)), !c.firstPicture) << c.points;
  }
}

TEST_F(DrawTest, MusicButtonsShowTheirHighlightAndPlayCoversStop) {
  const ColorRef normal[4] = {rgb(10, 10, 200), rgb(10, 200, 10), rgb(200, 10, 10), rgb(200, 200, 10)};
  // Pointers to the global surfaces, so that the loop can put its own pictures where
  // drawMusicButtons looks for them.
  DisplaySurface** surfaces[4] = {&button1Surface, &button2Surface, &button3Surface, &button4Surface};
  for (int i = 0; i < 4; ++i)
    *surfaces[i] = makeSurface(26, 52, [&, i](int, int y) { return y < 26 ? normal[i] : rgb(250, 250, 250); });
  struct Case {
    MusicButton hovered;
    bool stopped;
    Pixel previous, next, middle;
  };
  const Pixel lit = px(rgb(250, 250, 250));
  // The third place is shared: it shows button 3 while music plays and button 4 when it is
  // stopped. Each of the two can be highlighted there.
  const Case cases[] = {
      {NoButton, false, px(normal[0]), px(normal[1]), px(normal[2])},
      {PreviousButton, false, lit, px(normal[1]), px(normal[2])},
      {NextButton, false, px(normal[0]), lit, px(normal[2])},
      {StopButton, false, px(normal[0]), px(normal[1]), lit},
      {NoButton, true, px(normal[0]), px(normal[1]), px(normal[3])},
      {PlayButton, true, px(normal[0]), px(normal[1]), lit},
  };
  for (const Case& c : cases) {
    menu.musicButton = c.hovered;
    music.musicStopped = c.stopped;
    drawMusicButtons();
    EXPECT_EQ(backPixel(645, 530), c.previous) << c.hovered;
    // This reads the last pixel of the 26 x 26 button, the others their first, so position and
    // size are both covered.
    EXPECT_EQ(backPixel(725 + 25, 530 + 25), c.next) << c.hovered;
    EXPECT_EQ(backPixel(685, 530), c.middle) << c.hovered << " stopped " << c.stopped;
  }
}

// Each item picture is its page's colour plus the item; the highlighted half is brighter.
class MenuTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    game.inMenu = 1;
    // Menu rows can share a picture. The surface is made for the first row that needs it and kept
    // for the others, which then find the pointer already set.
    for (const MenuItem& p : menuItems) {
      DisplaySurface** surface = menuItemSurface(p);
      ASSERT_NE(surface, nullptr) << p.bitmap << " is no picture of the asset table";
      if (*surface) continue;
      const int id = pictureId(p);
      *surface = makeSurface(p.width, 2 * p.height, [p, id](int, int y) {
        // A picture is twice the item's height, with the normal state above and the highlighted
        // one below.
        return y < p.height ? itemColour(id, false) : itemColour(id, true);
      });
    }
  }
  // Green alone tells the states apart, 240 or 120. Red takes the low five bits of the number, at
  // most 30 + 7 * 31 = 247, so it does not overflow.
  static ColorRef itemColour(int id, bool lit) {
    return rgb(static_cast<uint8_t>(30 + 7 * (id & 31)), lit ? 240 : 120, static_cast<uint8_t>(id * 3 & 0xFF));
  }
  // Pages that share a picture share its colours: the first row naming the surface.
  static int pictureId(const MenuItem& p) {
    // The search ends at p's own row at the latest, so it needs no bound; p must therefore come
    // from menuItems.
    int id = 0;
    while (menuItemSurface(menuItems[id]) != menuItemSurface(p)) ++id;
    return id;
  }
  bool highlighted(const MenuItem& p) {
    // The centre of the item is read, so nothing else may be drawn over that point.
    const int id = pictureId(p);
    return backPixel(p.x + p.width / 2, p.y + p.height / 2) == px(itemColour(id, true));
  }
};

TEST_F(MenuTest, OnlyTheSelectedItemOfThePageIsHighlighted) {
  for (const MenuPage page : {MainMenu, HighScoresPage, OptionsPage}) {
    // Starts at -1, no selection, where no item of the page may be highlighted.
    for (int selection = -1; selection < menuPageItemCounts[page]; ++selection) {
      menu.menuPage = page;
      menu.menuSelection = selection;
      drawMenu();
      for (const MenuItem& p : menuItems)
        if (p.page == page) {
          EXPECT_EQ(highlighted(p), p.index == selection) << page << " item " << p.index;
        }
    }
  }
}

TEST_F(MenuTest, OptionsPageDrawsReturnFirstAndTheCurrentValues) {
  menu.menuPage = OptionsPage;
  menu.menuSelection = 3;
  yesSurface = solidSurface(45, 28, rgb(1, 250, 1));
  noSurface = solidSurface(33, 21, rgb(250, 1, 1));
  cdSurface = solidSurface(47, 30, rgb(1, 1, 250));
  midiSurface = solidSurface(76, 30, rgb(250, 1, 250));
  easySurface = solidSurface(59, 27, rgb(9, 9, 9));
  megahardSurface = solidSurface(60, 44, rgb(99, 99, 99));
  struct Case {
    bool fps;
    int source;
    int difficulty;
  };
  // The two cases set each option the opposite way, so each value picture is seen once present and
  // once absent.
  for (const Case c : {Case{true, MidiSource, 0}, Case{false, CdSource, 4}}) {
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    menu.showFps = c.fps;
    music.musicSource = c.source;
    game.difficulty = c.difficulty;
    drawMenu();
    EXPECT_EQ(backPixel(531, 256) == px(rgb(1, 250, 1)), c.fps);
    // The "no" picture is narrower than "yes" and starts 5 pixels further right, which is why the
    // two are read at different places.
    EXPECT_EQ(backPixel(536, 256) == px(rgb(250, 1, 1)), !c.fps);
    EXPECT_EQ(backPixel(519, 303) == px(rgb(250, 1, 250)), c.source == MidiSource);
    EXPECT_EQ(backPixel(531, 303) == px(rgb(1, 1, 250)), c.source == CdSource);
    EXPECT_EQ(backPixel(518, 198) == px(rgb(9, 9, 9)), c.difficulty == 0);
    EXPECT_EQ(backPixel(526, 188) == px(rgb(99, 99, 99)), c.difficulty == 4);
    EXPECT_TRUE(highlighted(pageItems(OptionsPage)[3])) << "Return is item 3";
  }
}

TEST_F(MenuTest, CursorFollowsTheMouseInItsFrameAndVanishesAtTheEdges) {
  // 440 / 40 = 11 frames, each with a single keyed pixel at its top left, where the mouse points.
  cursorSurface = makeSurface(
      440, 40,
      [](int x, int y) { return x % 40 == 0 && y == 0 ? keyRed : rgb(static_cast<uint8_t>(20 * (x / 40)), 99, 9); },
      keyRed);
  struct Case {
    bool active;
    int x, y, frame;
    bool drawn;
  };
  // A 40 x 40 cursor fits whole up to x 760 and y 560. One pixel further in either direction it is
  // left out, not clipped.
  const Case cases[] = {
      {true, 100, 100, 0, true},  {true, 760, 560, 10, true},  {true, 761, 300, 3, false},
      {true, 300, 561, 3, false}, {false, 200, 200, 5, false},
  };
  for (const Case& c : cases) {
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    menu.mouseActive = c.active;
    menu.mouseX = c.x;
    menu.mouseY = c.y;
    menu.cursorFrame = c.frame;
    drawCursor();
    const Pixel frameColour = px(rgb(static_cast<uint8_t>(20 * c.frame), 99, 9));
    // A frame has 40 * 40 = 1600 pixels less the keyed one. Counting over the whole screen also
    // shows that nothing of it is drawn elsewhere.
    EXPECT_EQ(countBackPixels({0, 0, 800, 600}, frameColour), c.drawn ? 1599 : 0) << c.x << "," << c.y;
    if (c.drawn) {
      EXPECT_EQ(backPixel(c.x, c.y), backgroundPixel) << "the keyed hot spot";
    }
  }
}

class HighScoreTableTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // Skipping in SetUp returns at once and keeps the test body from running, so the tests below
    // need no font check of their own.
    if (!fontSmall) GTEST_SKIP() << "no font for the high-score rows on this machine";
    menu.menuPage = HighScoresPage;
    menu.menuSelection = -1;
    menu.shownDifficulty = 2;
    for (int set = 0; set < 2; ++set) {
      // Both score sets get the same names and scores, in the slot of the difficulty shown, so the
      // rows of the two sets differ by their colours alone.
      HighScoreTable& table = (set == 0 ? highScores.localScores : highScores.internetScores)[2];
      for (int i = 0; i < highScoreRows; ++i) {
        std::strcpy(table.entries[i].name, "Stored");
        table.entries[i].score = 1000 - 50 * i;
      }
    }
  }
  // Rows stand 20 pixels apart from y 300. The band is 17 lines high, so it does not reach into
  // the next row, and left and right select the place, the name or the score.
  int rowPixels(int row, ColorRef colour, int left = 315, int right = 620) {
    return countBackPixels({left, 300 + 20 * row, right, 300 + 20 * row + 17}, px(colour));
  }
  // Text leaves the pixels between its strokes alone, so the old rows must be painted over before
  // the menu is drawn again; otherwise both texts would be counted.
  void redraw() {
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    drawMenu();
  }
};

TEST_F(HighScoreTableTest, RowsStandInTheirColoursWithShadows) {
  // The first three places are greens; from the fourth on the greys fall by 10, from 225 to 165.
  // The local rows are all grey, from 200 down to 110.
  const ColorRef internet[10] = {0x00C800,           0x32C832,           0x64C864,           rgb(225, 225, 225),
                                 rgb(215, 215, 215), rgb(205, 205, 205), rgb(195, 195, 195), rgb(185, 185, 185),
                                 rgb(175, 175, 175), rgb(165, 165, 165)};
  for (const bool local : {true, false}) {
    menu.showLocalScores = local;
    redraw();
    for (int i = 0; i < highScoreRows; ++i) {
      const ColorRef colour = local ? rgb(static_cast<uint8_t>(200 - 10 * i), static_cast<uint8_t>(200 - 10 * i),
                                          static_cast<uint8_t>(200 - 10 * i))
                                    : internet[i];
      EXPECT_EQ(highScoreRowColour(local, i), colour);
      EXPECT_GT(rowPixels(i, colour, 315, 340), 0) << (local ? "local" : "Internet") << " place " << i + 1;
      EXPECT_GT(rowPixels(i, colour, 345, 420), 0) << "name of row " << i;
      EXPECT_GT(rowPixels(i, colour, 555, 620), 0) << "score of row " << i;
      EXPECT_GT(rowPixels(i, 0x000000, 345, 420), 0) << "shadow of row " << i;
    }
    // "1" to "9" line up at x 322; "10" stands 5 pixels further left.
    EXPECT_EQ(rowPixels(0, highScoreRowColour(local, 0), 315, 322), 0);
    EXPECT_GT(rowPixels(9, highScoreRowColour(local, 9), 315, 322), 0);
  }
}

TEST_F(HighScoreTableTest, TypedNameWithItsBlinkingCursorOnlyOnThePlayedDifficulty) {
  menu.showLocalScores = true;
  // Row 4 of the local scores is 200 - 10 * 4 = 160.
  const ColorRef row4 = rgb(160, 160, 160);
  redraw();
  // The pixel count of the stored name is the reference for the rest of the test. The area ends at
  // x 550, before the score, which starts further right.
  const int storedName = rowPixels(4, row4, 345, 550);

  game.nameEntryRow = 4;
  game.playedDifficulty = 2;
  std::strcpy(highScores.nameEntryText, "Bo");
  highScores.nameEntryLength = 2;
  highScores.nameCursorVisible = false;
  redraw();
  const int typed = rowPixels(4, row4, 345, 550);
  highScores.nameCursorVisible = true;
  redraw();
  const int typedWithCursor = rowPixels(4, row4, 345, 550);
  // The stored scores and names are not changed, so a different count can only come from the typed
  // text being drawn in place of the name.
  EXPECT_NE(typed, storedName);
  EXPECT_GT(typedWithCursor, typed) << "the cursor adds its underscore";
  EXPECT_EQ(rowPixels(3, rgb(170, 170, 170), 345, 550) > 0, true) << "the other rows keep their names";

  // The entry is still going on and its cursor is visible, yet the count must return to that of
  // the stored name.
  game.playedDifficulty = 1;  // the page shows another difficulty than the one being named
  redraw();
  EXPECT_EQ(rowPixels(4, row4, 345, 550), storedName);
}

TEST_F(DrawTest, PausedMenuFrameHidesThePlayAndDrawsParticlesAndCursorOnTop) {
  menuSurface = solidSurface(196, 60, rgb(1, 2, 240));
  ballsSurface = solidSurface(63, 180, rgb(250, 0, 250));
  cursorSurface = solidSurface(440, 40, rgb(0, 250, 250));
  // A full well of one kind makes a single pixel enough to tell whether the play is shown.
  for (int r = 0; r < wellRows; ++r)
    for (int c = 0; c < wellColumns; ++c) game.well[r][c] = Cell{1, 0, 0, 0, 0, 0};
  game.piece = {0, 0, 367, 200.0f, 3};
  game.pieceFalling = 1;
  game.wellSettled = 1;
  std::strcpy(game.floatingText.text, "Wave");
  game.floatingText.x = 320;
  game.floatingText.y = 70;
  game.floatingText.letterSpacing = 14;
  game.floatingText.waveAmplitude = 3;
  game.floatingText.waveSpeed = 10;
  game.floatingText.font = FontId::Large;
  game.floatingText.active = 1;
  // The cursor is put 3 pixels right of and below the particle, so (400, 120) shows the particle
  // alone, while (405, 125) lies under both and tells which was drawn last.
  game.particles[0] = Particle{1, Debris, 400.0f, 120.0f, 0, 0, 0, 0, 0, 0, 0};  // over the menu title
  menu.mouseActive = true;
  menu.mouseX = 403;
  menu.mouseY = 123;
  struct Case {
    bool inMenu, gameOver;
    MenuPage page;
  };
  for (const Case c : {Case{true, false, MainMenu}, Case{true, false, OptionsPage}, Case{true, true, MainMenu},
                       Case{false, false, MainMenu}}) {
    game.inMenu = c.inMenu;
    game.gameOver = c.gameOver;
    menu.menuPage = c.page;
    renderFrame();
    // The centre of the bottom left cell, clear of the floating text, the particle and the piece.
    const bool wellShown = shownPixel(307 + 15, 56 + 30 * 16 + 15) == px(tileColour(1));
    EXPECT_EQ(wellShown, !c.inMenu) << "in menu " << c.inMenu;
    EXPECT_EQ(shownPixel(400, 120), px(rgb(250, 0, 250))) << "the particle flies over everything";
    EXPECT_EQ(shownPixel(405, 125), px(rgb(0, 250, 250))) << "the cursor is topmost";
    if (c.inMenu && c.page == MainMenu) {
      EXPECT_EQ(shownPixel(450, 160), px(rgb(1, 2, 240))) << "the menu is drawn over the side panels";
    }
    // Only the text checks need fonts, so the rest of the test still runs without them.
    if (fontLarge && fontSmall) {
      // Each text is found by counting its grey in an area of its own: the pause title at the top,
      // the hint near the bottom and the wave text at the upper left of the well.
      int pause = 0, hint = 0, wave = 0;
      for (int y = 54; y < 80; ++y)
        for (int x = 432; x < 500; ++x) pause += shownPixel(x, y) == px(0xC8C8C8);
      for (int y = 434; y < 470; ++y)
        for (int x = 347; x < 600; ++x) hint += shownPixel(x, y) == px(0xC8C8C8);
      for (int y = 67; y < 100; ++y)
        for (int x = 320; x < 400; ++x) wave += shownPixel(x, y) == px(0xC8C8C8);
      // After a game over the menu is open with nothing to go back to, so it does not count as
      // paused. The hint also needs the main page, while the pause title shows on the options page
      // as well.
      const bool paused = c.inMenu && !c.gameOver;
      EXPECT_EQ(pause > 0, paused) << c.inMenu << c.gameOver << c.page;
      EXPECT_EQ(hint > 0, paused && c.page == MainMenu) << c.inMenu << c.gameOver << c.page;
      EXPECT_EQ(wave > 0, !c.inMenu) << "the wave text only in play";
    }
  }
}

TEST_F(DrawTest, InfoPanelShowsFpsOnlyWhenAskedAndTheTrackOfTheMusicSource) {
  if (!fontSmall || !fontBoldItalic) GTEST_SKIP() << "no fonts on this machine";
  // Values have blue 230 and labels blue 200. The two remain different in 16-bit colour, so each
  // can be counted without the other.
  auto valuePixels = [](platform::Rect r) { return countBackPixels(r, px(rgb(200, 200, 230))); };
  auto labelPixels = [](platform::Rect r) { return countBackPixels(r, px(0xC8C8C8)); };
  struct Case {
    bool fps;
    int source;
    int track;
  };
  // The first two cases differ only in the FPS switch and the first and last only in the source,
  // so a change on the panel can be put down to one setting.
  for (const Case c : {Case{true, MidiSource, 3}, Case{false, MidiSource, 3}, Case{true, CdSource, 3}}) {
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    menu.showFps = c.fps;
    music.musicSource = c.source;
    music.currentTrack = c.track;
    loop.framesPerSecond = 63;
    drawInfoPanel();
    EXPECT_EQ(labelPixels({630, 390, 680, 408}) > 0, c.fps) << "FPS label";
    EXPECT_EQ(valuePixels({690, 390, 760, 408}) > 0, c.fps) << "FPS value";
    EXPECT_GT(valuePixels({680, 510, 800, 528}), 0) << "the song line";
    EXPECT_EQ(valuePixels({680, 490, 800, 508}) > 0, c.source == MidiSource) << "the artist only for MIDI";
  }
}

}  // namespace
}  // namespace rendertest
