// The menu pages on screen: the selected item highlighted, the options' current values, the
// pointer, and the high-score rows with a name being typed.
#include <cstring>

#include "audio/music.h"
#include "draw_fixture.h"
#include "persist/highscores.h"
#include "records/menu.h"
#include "render/assets.h"
#include "render/fonts.h"
#include "render/menu_draw.h"

namespace rendertest {
namespace {

// Each item picture is its page's colour plus the item; the highlighted half is brighter.
class MenuTest : public DrawTest {
 protected:
  // Fills the surface slot of each menu item with a made-up picture twice the item's height: the
  // plain half above, the lit half below.
  void SetUp() override {
    DrawTest::SetUp();
    game.inMenu = 1;
    for (const MenuItem& p : menuItems) {
      DisplaySurface** surface = menuItemSurface(p);
      // The assertion leaves SetUp on a null slot, before the next line would dereference it.
      ASSERT_NE(surface, nullptr) << p.bitmap << " is no picture of the asset table";
      // A slot that already holds a picture keeps it, so pages sharing one build it once, in the
      // size given by the first row that names it.
      if (*surface) continue;
      const int id = pictureId(p);
      *surface = makeSurface(p.width, 2 * p.height, [p, id](int, int y) {
        return y < p.height ? itemColour(id, false) : itemColour(id, true);
      });
    }
  }
  // The mask keeps red within a byte, from 30 up to 247. Ids 32 apart repeat the red but differ in
  // blue. Id 3 lit gives (51, 240, 9), unlit (51, 120, 9).
  static ColorRef itemColour(int id, bool lit) {
    return rgb(static_cast<uint8_t>(30 + 7 * (id & 31)), lit ? 240 : 120, static_cast<uint8_t>(id * 3 & 0xFF));
  }
  // Pages that share a picture share its colours: the first row naming the surface.
  static int pictureId(const MenuItem& p) {
    // The search has no end check: it stops because p is itself a row of menuItems and so matches
    // its own surface at the latest. An item from elsewhere could run it past the table.
    int id = 0;
    while (menuItemSurface(menuItems[id]) != menuItemSurface(p)) ++id;
    return id;
  }
  // Samples the middle of the item in the back buffer, so drawMenu must have run first. False
  // means any other colour there, be it the plain half or no item at all.
  bool highlighted(const MenuItem& p) {
    const int id = pictureId(p);
    return backPixel(p.x + p.width / 2, p.y + p.height / 2) == px(itemColour(id, true));
  }
};

TEST_F(MenuTest, OnlyTheSelectedItemOfThePageIsHighlighted) {
  for (const MenuPage page : {MainMenu, HighScoresPage, OptionsPage}) {
    // Starts at -1, which stands for no selection and must leave the whole page unlit.
    for (int selection = -1; selection < menuPageItemCounts[page]; ++selection) {
      menu.menuPage = page;
      menu.menuSelection = selection;
      // The background is not restored between selections, so a item that loses the highlight must
      // be painted over with its plain half to pass.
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
  // The second case flips all three options, so each of the six value pictures is expected once
  // and ruled out once.
  for (const Case c : {Case{true, MidiSource, 0}, Case{false, CdSource, 4}}) {
    // Clears the values of the case before. Otherwise the "yes" picture could still stand at (531,
    // 256) when "no" is expected, whose sample lies 5 pixels further right.
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    menu.showFps = c.fps;
    music.musicSource = c.source;
    game.difficulty = c.difficulty;
    drawMenu();
    EXPECT_EQ(backPixel(531, 256) == px(rgb(1, 250, 1)), c.fps);
    EXPECT_EQ(backPixel(536, 256) == px(rgb(250, 1, 1)), !c.fps);
    EXPECT_EQ(backPixel(519, 303) == px(rgb(250, 1, 250)), c.source == MidiSource);
    EXPECT_EQ(backPixel(531, 303) == px(rgb(1, 1, 250)), c.source == CdSource);
    EXPECT_EQ(backPixel(518, 198) == px(rgb(9, 9, 9)), c.difficulty == 0);
    EXPECT_EQ(backPixel(526, 188) == px(rgb(99, 99, 99)), c.difficulty == 4);
    EXPECT_TRUE(highlighted(pageItems(OptionsPage)[3])) << "Return is item 3";
  }
}

TEST_F(MenuTest, CursorFollowsTheMouseInItsFrameAndVanishesAtTheEdges) {
  // Eleven frames of 40 by 40 side by side. The frame number sets the red, up to 200 for frame 10,
  // and the top left pixel of each frame is keyed out.
  cursorSurface = makeSurface(
      440, 40,
      [](int x, int y) { return x % 40 == 0 && y == 0 ? keyRed : rgb(static_cast<uint8_t>(20 * (x / 40)), 99, 9); },
      keyRed);
  struct Case {
    bool active;
    int x, y, frame;
    bool drawn;
  };
  // A 40 pixel cursor just fits an 800 by 600 screen at (760, 560). One pixel further in either
  // direction it is not drawn at all rather than clipped.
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
    // A frame has 1600 pixels less the keyed one, hence 1599. Counting over the whole screen also
    // catches a cursor drawn in the wrong place.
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
    // A skip raised in SetUp also keeps the test body from running, so the tests below can rely on
    // the font.
    if (!fontSmall) GTEST_SKIP() << "no font for the high-score rows on this machine";
    menu.menuPage = HighScoresPage;
    menu.menuSelection = -1;
    menu.shownDifficulty = 2;
    // Both tables get the same names and scores, so the local and Internet pages should differ in
    // their colours alone.
    for (int set = 0; set < 2; ++set) {
      HighScoreTable& table = (set == 0 ? highScores.localScores : highScores.internetScores)[2];
      for (int i = 0; i < highScoreRows; ++i) {
        std::strcpy(table.entries[i].name, "Stored");
        table.entries[i].score = 1000 - 50 * i;
      }
    }
  }
  // Counts pixels of exactly this colour in the row's band, 17 pixels high in a pitch of 20: row 4
  // covers y 380 up to 397. The left and right bounds pick out the place, the name or the score.
  int rowPixels(int row, ColorRef colour, int left = 315, int right = 620) {
    return countBackPixels({left, 300 + 20 * row, right, 300 + 20 * row + 17}, px(colour));
  }
  // Restores the background first, since pixels left from an earlier drawing would be counted
  // again.
  void redraw() {
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    drawMenu();
  }
};

TEST_F(HighScoreTableTest, RowsStandInTheirColoursWithShadows) {
  // Three greens for the first places, then greys falling by 10 from 225. The local rows are grey
  // throughout, from 200 down by 10 a row.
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
  // The local colour of row 4: 200 - 10 * 4.
  const ColorRef row4 = rgb(160, 160, 160);
  redraw();
  // The pixel count of the stored name serves as the reference for the typed name and for the last
  // check.
  const int storedName = rowPixels(4, row4, 345, 550);

  game.nameEntryRow = 4;
  game.playedDifficulty = 2;
  std::strcpy(highScores.nameEntryText, "Bo");
  // The length is kept apart from the text, so it is set to match "Bo" by hand.
  highScores.nameEntryLength = 2;
  highScores.nameCursorVisible = false;
  redraw();
  const int typed = rowPixels(4, row4, 345, 550);
  highScores.nameCursorVisible = true;
  redraw();
  const int typedWithCursor = rowPixels(4, row4, 345, 550);
  EXPECT_NE(typed, storedName);
  EXPECT_GT(typedWithCursor, typed) << "the cursor adds its underscore";
  EXPECT_EQ(rowPixels(3, rgb(170, 170, 170), 345, 550) > 0, true) << "the other rows keep their names";

  game.playedDifficulty = 1;  // the page shows another difficulty than the one being named
  redraw();
  // The typed text and the visible cursor are still set, so an equal count shows that neither
  // reaches the page of another difficulty.
  EXPECT_EQ(rowPixels(4, row4, 345, 550), storedName);
}

}  // namespace
}  // namespace rendertest
