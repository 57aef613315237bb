// The boxes that tell of a failure. The layer that meets a failure at start-up shows its box and
// says so; the shell, whose start-up then stops, releases what it set up.
#pragma once

// A box owned by the game window, as for a failure that ends start-up (text cut to 127 bytes).
void showFailureBox(const char* text);
// A box with no owner window, as for a picture that cannot be loaded.
void showErrorBox(const char* text);
