// The menu over the play screen: the highlight, item activation, the four music buttons, the
// screen flow, and the mouse tracking that runs every tick. Its record is records/menu.h.
#pragma once
#include "records/menu.h"

void trackMouse();
bool mouseMoved();
void activateMenuItem();
// Shows another page; the highlight keeps its number (as going back with Escape leaves it).
void switchMenuPage(MenuPage page);
// Shows the page with its first item highlighted.
void openMenuPage(MenuPage page);
// The main menu with nothing highlighted but its first item, as Escape and game start leave it.
void openMainMenu();
// The main menu over the game in play, which stops advancing until it is resumed (Escape).
void openPauseMenu();
// The high-score page on the local table of the current difficulty, as the end of a game and the
// main menu open it.
void openHighScoresPage();
