// The game record's two starts: the program's (every field to its first value) and a new game's
// at the current difficulty. They reach into the pieces and the particles, which the record
// itself does not know.
#pragma once

// Puts the state into its program-start values.
void resetGameState();
// Starts a game at the current difficulty; any game in progress is abandoned.
void startNewGame();
