// The ways out: the orderly one the menu's Exit and F12 take (the farewell picture, the tables and
// the settings saved, the audio shut down, and the window told to close), and the window closed
// by the system (its close button, Alt+F4, the session ending), which keeps the same at once.
#pragma once
#include <cstdint>

#include "platform/window.h"

// The value of the Close that quitGame posts: everything is saved already.
constexpr uint32_t closeAfterQuit = 1;

void quitGame();
// A Close reaching the window procedure: the tables and settings saved unless quitGame has, then
// the window destroyed. A game still in play is not entered; a name being typed is finished.
long closeWindow(const platform::Message& close);
