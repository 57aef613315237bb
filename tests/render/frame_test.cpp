// One frame in order: what the menu hides of the play, and what stands on top of everything.
#include <cstring>

#include "draw_fixture.h"
#include "records/menu.h"
#include "render/assets.h"
#include "render/fonts.h"
#include "render/frame.h"

namespace rendertest {
namespace {

// Gives each layer its own solid colour, renders a whole frame for each case and reads single
// pixels of the shown picture, so the colour at a point names the layer drawn last there.
TEST_F(DrawTest, PausedMenuFrameHidesThePlayAndDrawsParticlesAndCursorOnTop) {
  menuSurface = solidSurface(196, 60, rgb(1, 2, 240));
  ballsSurface = solidSurface(63, 180, rgb(250, 0, 250));
  cursorSurface = solidSurface(440, 40, rgb(0, 250, 250));
  // A full well turns a single pixel into a probe for whether the play was drawn; the check below
  // samples (322, 551).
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
  game.particles[0] = Particle{1, Debris, 400.0f, 120.0f, 0, 0, 0, 0, 0, 0, 0};  // over the menu title
  // The pointer stands 3 pixels right of and below the particle, so (400, 120) still shows the
  // particle while (405, 125) must show the cursor.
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
    const bool wellShown = shownPixel(307 + 15, 56 + 30 * 16 + 15) == px(tileColour(1));
    EXPECT_EQ(wellShown, !c.inMenu) << "in menu " << c.inMenu;
    EXPECT_EQ(shownPixel(400, 120), px(rgb(250, 0, 250))) << "the particle flies over everything";
    EXPECT_EQ(shownPixel(405, 125), px(rgb(0, 250, 250))) << "the cursor is topmost";
    if (c.inMenu && c.page == MainMenu) {
      EXPECT_EQ(shownPixel(450, 160), px(rgb(1, 2, 240))) << "the menu is drawn over the side panels";
    }
    // The texts can be checked only where the fonts were loaded. The loops count pixels of exactly
    // the text colour, each match adding 1.
    if (fontLarge && fontSmall) {
      int pause = 0, hint = 0, wave = 0;
      for (int y = 54; y < 80; ++y)
        for (int x = 432; x < 500; ++x) pause += shownPixel(x, y) == px(0xC8C8C8);
      for (int y = 434; y < 470; ++y)
        for (int x = 347; x < 600; ++x) hint += shownPixel(x, y) == px(0xC8C8C8);
      // The box starts at y 67, the text's y of 70 less its wave amplitude of 3.
      for (int y = 67; y < 100; ++y)
        for (int x = 320; x < 400; ++x) wave += shownPixel(x, y) == px(0xC8C8C8);
      // Game over in the menu is not a pause, so the third case expects neither the pause label
      // nor the hint.
      const bool paused = c.inMenu && !c.gameOver;
      EXPECT_EQ(pause > 0, paused) << c.inMenu << c.gameOver << c.page;
      EXPECT_EQ(hint > 0, paused && c.page == MainMenu) << c.inMenu << c.gameOver << c.page;
      EXPECT_EQ(wave > 0, !c.inMenu) << "the wave text only in play";
    }
  }
}

}  // namespace
}  // namespace rendertest
