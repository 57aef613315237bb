// The orderly way out, as the menu's Exit and F12 take it: the farewell picture, the tables and
// the settings saved, the audio shut down, and the window told to close.
#pragma once

void quitGame();
