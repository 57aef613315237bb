// The local and Internet high-score tables, the place a running score would take, its
// announcements, the insertion of a finished game's score and the typing of the name.
#pragma once
#include <cstdint>

struct HighScoreEntry {
  char name[16];  // ended by a zero byte; at most 12 characters are ever typed
  int32_t score;
};
static_assert(sizeof(HighScoreEntry) == 20);

constexpr int highScoreRows = 10;
constexpr int maxNameLength = 12;

struct HighScoreTable {
  HighScoreEntry entries[highScoreRows];  // best first
};
static_assert(sizeof(HighScoreTable) == 200);

using HighScoreSet = HighScoreTable[5];  // one table per difficulty

struct HighScoreState {
  HighScoreSet localScores;
  HighScoreSet internetScores;
  char nameEntryText[16];
  int32_t nameEntryLength;
  int32_t nameCursorTicks;
  bool nameCursorVisible;
};

extern HighScoreState highScores;

// Place (1..11) that a score takes in the local table of the current difficulty.
int highScorePlace(int score);
// The announcement text of a place 1..10.
const char* placeMessage(int place);
// Shows the announcement when the displayed score reaches a better place than announced yet.
void announcePlace();
// Enters a finished game's score into the local table and starts naming its row.
void insertHighScore(int finalScore);
// A key pressed while a name is typed.
void typeNameKey(uint32_t virtualKey);
void finishNameEntry();
// The name cursor blinks: shown and hidden every 5 ticks.
void blinkNameCursor();
// Every row of both sets: a single blank as name, score 0.
void setBlankHighScores();
