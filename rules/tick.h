// The rules' part of the game's fixed-length step of 13 ms: the floating message, the
// performance check, the end of a game, the particles and, in play, level and speed, the score's
// count-up, sparkles, gravity, landing, row clearing, the bomb and the slides. The step reports
// what the frame around it acts on (shell/game_tick.h).
#pragma once

// What one step of the rules reports.
struct TickReport {
  bool gameEnded = false;  // the top row was reached: the well burst and the game is over
};

TickReport tickRules();
void clearFullRows();
void playCheer();
void updateSparkles();
void slideCells();
// The end of a game: when a cell occupies the top row, bursts the well, puts the game over and
// into the menu and plays its sound; true then.
bool checkGameOver();

// Points for 1..4 rows cleared by one landing.
extern const int rowPoints[5];
