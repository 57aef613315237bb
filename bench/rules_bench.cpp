// The cost of one game tick: in normal play, and in the worst tick there is — a bomb blast
// over a full well while the particle pool is nearly full (up to 8,900 particle requests).
#include <benchmark/benchmark.h>

#include "persist/highscores.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "rules/effects.h"
#include "rules/game_state.h"
#include "rules/new_game.h"
#include "rules/random.h"
#include "rules/tick.h"
#include "shell/game_tick.h"
#include "shell/menus.h"
#include "shell/program_state.h"

namespace {

void startGame() {
  resetProgramState();
  setBlankHighScores();
  startNewGame();
  game.inMenu = 0;
}

void fillWell() {
  for (auto& row : game.well)
    for (Cell& cell : row) cell = Cell{3, 0, 0, 0, 0, 0};
}

// Playing ticks with a piece falling, particles flying and the mouse moving.
void NormalPlay(benchmark::State& state) {
  startGame();
  for (int r = 10; r < wellRows; ++r)
    for (int c = 0; c < wellColumns - 1; ++c) game.well[r][c].kind = c % 6;
  int tick = 0;
  for (auto _ : state) {
    headless::setCursor(100 + tick % 50, 100);
    gameTick();
    if (game.gameOver) {
      state.PauseTiming();
      startGame();
      state.ResumeTiming();
    }
    ++tick;
  }
}
BENCHMARK(NormalPlay);

// The tick in which a bomb's fuse runs out over a full well, with 990 particles already flying.
void WorstTickBlast(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    startGame();
    fillWell();
    for (int i = 0; i < 990; ++i)
      game.particles[i] = Particle{1, Debris, 400.0f, 300.0f, 1, 1.0f, 0.0f, 0.0f, 300.0f, 0, 0};
    game.pieceFalling = 1;
    game.piece = {5, 0, 307, 0.0f, 1};
    game.bombExploding = 1;
    game.bomb = {4, 8, 0.0f, 14, 6};
    state.ResumeTiming();
    gameTick();
  }
}
BENCHMARK(WorstTickBlast);

}  // namespace

BENCHMARK_MAIN();
