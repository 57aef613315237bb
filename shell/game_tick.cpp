#include "shell/game_tick.h"

#include "audio/music.h"
#include "persist/highscores.h"
#include "rules/game_state.h"
#include "rules/tick.h"
#include "shell/keyboard.h"
#include "shell/menus.h"

namespace {

// The end of a game: the high-score page on its difficulty, and its score into the local table.
void enterFinishedGame() {
  openHighScoresPage();
  insertHighScore(game.targetScore.get());
}

}  // namespace

void gameTick() {
  trackMouse();
  pollMusic();
  pollKeyboard();
  announcePlace();
  if (tickRules().gameEnded) enterFinishedGame();
  if (game.nameEntryRow != -1) blinkNameCursor();
}
