#include "shell/program_state.h"

#include "audio/midi.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "persist/highscores.h"
#include "persist/settings.h"
#include "render/loading.h"
#include "render/panel.h"
#include "rules/game_state.h"
#include "rules/new_game.h"
#include "rules/random.h"
#include "shell/keyboard.h"
#include "shell/main_loop.h"
#include "shell/menus.h"
#include "shell/report.h"

void resetProgramState() {
  // The counters are stored under the biases, so the biases go back first.
  scoreBias = 0;
  tallyBias = 0;
  resetGameState();
  seedRandom(1);
  menu = MenuState{};
  loop = LoopState{};
  keyboard = KeyboardState{};
  music = MusicState{};
  highScores = HighScoreState{};
  settings = SettingsRecord{};
  // Globals outside those records need a line each. Clearing directDraw only resets the flag; it
  // releases no display.
  loadingStepCount = 0;
  clockSecond = 0;
  colonVisible = false;
  directDraw = false;
  soundAvailable = true;
  resetMidi();
}
