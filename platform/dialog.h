// Message boxes with one OK button.
#pragma once

namespace platform {

// Shows text under caption and waits for OK. ownedByWindow: the box belongs to the game window.
void messageBox(bool ownedByWindow, const char* text, const char* caption);

}  // namespace platform
