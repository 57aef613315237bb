// The high-score files: "data\local.dat" (read at start-up, written at quit) and
// "data\global.dat" (read only).
#pragma once

// Reads both files; false after it has reported a damaged local file through the start-up report.
bool readHighScores();
void writeHighScores();
