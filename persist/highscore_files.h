// The high-score files: "data\local.dat" (read at start-up, written at quit) and
// "data\global.dat" (read only; whatever brings it up to date lies outside the game).
#pragma once

// Reads both files. A file that is missing or shorter than a whole file leaves blank tables.
// False after a local file whose check byte does not match has been reported through the
// start-up report ("Can't read file !").
bool readHighScores();
// Writes the local tables over an existing "data\local.dat"; a missing file is not created.
void writeHighScores();
