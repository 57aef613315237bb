// The polled keyboard device and the game's own key repeat for the left and right arrows. Its
// record is records/keyboard.h.
#pragma once
#include "records/keyboard.h"

bool initKeyboard();
void releaseKeyboard();
void pollKeyboard();
