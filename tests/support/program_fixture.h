// Puts every program-wide record of the game back to its program-start values.
#pragma once
#include <gtest/gtest.h>

#include "audio/music.h"
#include "persist/highscores.h"
#include "rules/game_state.h"
#include "rules/new_game.h"
#include "rules/random.h"
#include "shell/keyboard.h"
#include "shell/main_loop.h"
#include "shell/menus.h"
#include "shell/program_state.h"

// The program as it starts, with blank score tables and a fixed random sequence.
inline void resetProgram() {
  resetProgramState();
  setBlankHighScores();
  seedRandom(12345);
}

// A game in progress with an empty well and no falling piece in the way.
inline void startPlaying() {
  resetProgram();
  startNewGame();
  game.inMenu = 0;
}

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override { startPlaying(); }
};

// Fills a row of the well with one colour, leaving the given column empty (-1 for none).
inline void fillRow(int row, int kind, int gapColumn = -1) {
  for (int c = 0; c < wellColumns; ++c) game.well[row][c].kind = c == gapColumn ? -1 : kind;
}
