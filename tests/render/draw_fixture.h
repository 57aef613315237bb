// What the tests of the game's drawing share: tiles and sparkle pictures that each show their kind
// and frame by colour, over the fixture background, with the game out of the menu.
#pragma once
#include "render_fixture.h"
#include "rules/game_state.h"

namespace rendertest {

using platform::ColorRef;
using platform::rgb;

inline ColorRef tileColour(int kind) { return rgb(static_cast<uint8_t>(60 + 25 * kind), 200, 120); }
inline ColorRef sparkleColour(int kind, int picture) {
  return rgb(static_cast<uint8_t>(60 + 25 * kind), 90, static_cast<uint8_t>(20 + 30 * picture));
}
inline Pixel px(ColorRef c) { return platform::colorRefTo565(c); }

class DrawTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Tiles: each a colour of its own, with a 2 x 2 black (key) corner at the top left.
    blocksSurface = makeSurface(
        210, 30, [](int x, int y) { return x % 30 < 2 && y < 2 ? keyBlack : tileColour(x / 30); }, keyBlack);
    blendSurface = makeSurface(
        180, 210, [](int x, int y) { return sparkleColour(y / 30, x / 30); }, keyBlack);
    game.inMenu = 0;
    game.gameOver = 0;
  }

  // The colour that fills the tile whose top-left corner is at (x, y): read away from its keyed corner.
  Pixel tileAt(int x, int y) { return backPixel(x + 15, y + 15); }
};

}  // namespace rendertest
