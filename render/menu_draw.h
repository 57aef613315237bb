// The three menu pages drawn over the middle of the screen (titles, items in their normal or
// highlighted state, value pictures, the high-score table with the name being typed) and the
// animated mouse cursor, the topmost picture of every frame.
#pragma once
#include "platform/display.h"
#include "records/menu.h"

struct MenuItemPicture {
  MenuPage page;
  int item;
  platform::DisplaySurface** surface;
  int width, height;  // of one state; the highlighted state lies under the normal one
  int x, y;
};
constexpr int menuItemPictureCount = 11;
extern const MenuItemPicture menuItemPictures[menuItemPictureCount];

void drawMenu();
void drawMenuTitle(MenuPage page);
void drawMenuItem(MenuPage page, int item);
void drawCursor();
// The face colour of high-score row i (0 the best) of the local or the Internet table.
platform::ColorRef highScoreRowColour(bool local, int row);
