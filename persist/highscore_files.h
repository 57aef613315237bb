// The high-score files: "data\local.dat" (read at start-up, written when a name has been typed
// into it and at quit) and
// "data\global.dat" (read only; whatever brings it up to date lies outside the game).
#pragma once

// Reads both files. A file that is missing or shorter than a whole file leaves blank tables.
// False after a local file whose check byte does not match has been reported through the
// start-up report ("Can't read file !").
bool readHighScores();
// Writes the local tables over an existing "data\local.dat"; a missing file is not created.
// A file there that cannot be written is told in a box with the reason, and false returned: the
// tables stay in memory, and the next save (the next name typed, quitting) writes them.
bool writeHighScores(bool quitting);
