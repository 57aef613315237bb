// The game's one fixed-length step of 13 ms and the rules it runs: gravity, landing,
// row clearing and scoring, sliding, sparkles, level and speed, the end of a game.
#pragma once

void gameTick();
void clearFullRows();
void playCheer();
void updateSparkles();
void slideCells();
bool checkGameOver();
void blinkNameCursor();

// Points for 1..4 rows cleared by one landing.
extern const int rowPoints[5];
