// The boxes that tell of a failure. The layer that meets a failure at start-up shows its box and
// says so; the shell, whose start-up then stops, releases what it set up.
#pragma once

// A box owned by the game window, as for a failure that ends start-up (text cut to 127 bytes).
void showFailureBox(const char* text);
// A box with no owner window, as for a picture that cannot be loaded.
void showErrorBox(const char* text);
// Tells the player, in a box owned by the game window, that what (the high scores, the settings)
// could not be written to file, and why (an errno value); after is what becomes of it.
void showUnsavedBox(const char* what, const char* file, int error, const char* after);
