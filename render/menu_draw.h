// The three menu pages drawn over the middle of the screen (titles, items in their normal or
// highlighted state, value pictures, the high-score table with the name being typed) and the
// animated mouse cursor, the topmost picture of every frame.
#pragma once
#include "platform/display.h"
#include "records/menu.h"

// The surface an item's picture is loaded into (the asset table's row for its bitmap), or null
// when no row loads that bitmap.
platform::DisplaySurface** menuItemSurface(const MenuItem& item);

void drawMenu();
void drawMenuTitle(MenuPage page);
void drawMenuItem(MenuPage page, int item);
void drawCursor();
// The face colour of high-score row i (0 the best) of the local or the Internet table.
platform::ColorRef highScoreRowColour(bool local, int row);
