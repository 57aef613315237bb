// The cost of drawing: the busiest play frame there is (a full well, a falling piece, a burning
// bomb, all 1,000 particles, the wave text, every panel and the cursor), menu frames, and the
// text groups on their own, to tell how much of a frame is text. Each renderFrame includes its
// flip, which hands the finished picture to the (headless) screen.
//
// The pictures come from the staged game folder when it has them, otherwise from plain
// surfaces of the same sizes, which cost the same to blit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>

#include "audio/music.h"
#include "bench/display_setup.h"
#include "persist/highscores.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/assets.h"
#include "render/fonts.h"
#include "render/frame.h"
#include "render/loading.h"
#include "render/menu_draw.h"
#include "render/panel.h"
#include "render/well.h"
#include "rules/game_state.h"
#include "shell/main_loop.h"
#include "shell/menus.h"
#include "shell/program_state.h"
#include "tests/render/asset_sizes.h"

namespace {

using rendertest::assetSizes;

namespace fs = std::filesystem;

void setUpOnce() {
  if (!benchsetup::openDisplayOnce()) return;
  createFonts();

  const fs::path stage = STAGE_DIR;
  if (fs::exists(stage / "data" / "Blocks.bmp")) {
    const fs::path previous = fs::current_path();
    fs::current_path(stage);
    loadLoadingScreen();
    loadAllAssets();
    fs::current_path(previous);
  }
  for (int i = 0; i < assetRowCount; ++i) {
    const AssetRow& row = assetTable[i];
    if (*row.surface) continue;
    *row.surface = platform::createSurface(assetSizes[i].width, assetSizes[i].height, row.memory);
    if (row.keyTime != KeyTime::None) setSurfaceColorKey(*row.surface, row.key);
  }
}

void commonState() {
  setUpOnce();
  resetProgramState();
  setBlankHighScores();
  game.score.set(123456);
  game.targetScore.set(123456);
  game.level = 12;
  game.performanceTicks = 1700;
  game.performanceMark = 123000;
  loop.framesPerSecond = 60;
  music.musicSource = MidiSource;
  music.currentTrack = 4;
  menu.mouseActive = true;
  menu.mouseX = 450;
  menu.mouseY = 320;
  menu.cursorFrame = 6;
}

void busiestPlay() {
  commonState();
  game.inMenu = 0;
  game.gameOver = 0;
  for (int r = 0; r < wellRows; ++r)
    for (int c = 0; c < wellColumns; ++c)
      game.well[r][c] = Cell{
          (r * 3 + c) % 7, r < 8 ? 0 : 6, 0, static_cast<uint8_t>((r + c) % 4 == 0), (r + c) % 12, 0};
  game.pieceFalling = 1;
  game.wellSettled = 1;
  game.piece = {6, 1, 367, 140.5f, 2};
  game.nextPiece = {2, 0, 0, 0.0f, 4};
  game.bombExploding = 1;
  game.bomb = {4, 9, 12.0f, 8, 3};
  game.floatingText = {315, 70, 10, 3, 0, 40, 200, 20, 1, 0, 0, {}, FontId::Large};
  std::strcpy(game.floatingText.text, "Mega Bonus +200");
  for (int i = 0; i < particleCount; ++i)
    game.particles[i] = Particle{1,
                                 Debris,
                                 static_cast<float>(20 + (i * 37) % 760),
                                 static_cast<float>(10 + (i * 53) % 580),
                                 i % 7,
                                 1.0f,
                                 0.0f,
                                 0.0f,
                                 0.0f,
                                 i % 20,
                                 0};
}

void pausedMenu(MenuPage page) {
  commonState();
  game.inMenu = 1;
  game.gameOver = 0;
  menu.menuPage = page;
  menu.menuSelection = 1;
  menu.shownDifficulty = 1;
  for (int i = 0; i < highScoreRows; ++i) {
    std::strcpy(highScores.localScores[1].entries[i].name, "Player Name");
    highScores.localScores[1].entries[i].score = 90000 - 7000 * i;
  }
  for (int i = 0; i < 40; ++i)
    game.particles[i] = Particle{1, PointerSpark, 450.0f + i, 320.0f + i, i % 7, 1.0f, 0.0f, 0.0f, 0.0f, i % 20, 0};
}

void BusiestPlayFrame(benchmark::State& state) {
  busiestPlay();
  for (auto _ : state) renderFrame();
}
BENCHMARK(BusiestPlayFrame)->Unit(benchmark::kMicrosecond);

void MainMenuFrame(benchmark::State& state) {
  pausedMenu(MainMenu);
  for (auto _ : state) renderFrame();
}
BENCHMARK(MainMenuFrame)->Unit(benchmark::kMicrosecond);

void HighScoreMenuFrame(benchmark::State& state) {
  pausedMenu(HighScoresPage);
  for (auto _ : state) renderFrame();
}
BENCHMARK(HighScoreMenuFrame)->Unit(benchmark::kMicrosecond);

// The same frames with every font taken away: the difference is what their text costs.
void withoutFonts(benchmark::State& state, void (*setUp)()) {
  setUp();
  const platform::Font* saved[4] = {fontBoldItalic, fontUnderlined, fontSmall, fontLarge};
  fontBoldItalic = fontUnderlined = fontSmall = fontLarge = nullptr;
  for (auto _ : state) renderFrame();
  fontBoldItalic = saved[0];
  fontUnderlined = saved[1];
  fontSmall = saved[2];
  fontLarge = saved[3];
}
void BusiestPlayFrameWithoutText(benchmark::State& state) { withoutFonts(state, busiestPlay); }
BENCHMARK(BusiestPlayFrameWithoutText)->Unit(benchmark::kMicrosecond);
void HighScoreMenuFrameWithoutText(benchmark::State& state) {
  withoutFonts(state, [] { pausedMenu(HighScoresPage); });
}
BENCHMARK(HighScoreMenuFrameWithoutText)->Unit(benchmark::kMicrosecond);

// The pieces of a frame on their own.
void InfoPanelText(benchmark::State& state) {
  busiestPlay();
  for (auto _ : state) drawInfoPanel();
}
BENCHMARK(InfoPanelText)->Unit(benchmark::kMicrosecond);

void WaveText(benchmark::State& state) {
  busiestPlay();
  for (auto _ : state) drawFloatingText();
}
BENCHMARK(WaveText)->Unit(benchmark::kMicrosecond);

void ThousandParticles(benchmark::State& state) {
  busiestPlay();
  for (auto _ : state) drawParticles();
}
BENCHMARK(ThousandParticles)->Unit(benchmark::kMicrosecond);

void FullWell(benchmark::State& state) {
  busiestPlay();
  for (auto _ : state) drawWell();
}
BENCHMARK(FullWell)->Unit(benchmark::kMicrosecond);

void Flip(benchmark::State& state) {
  setUpOnce();
  for (auto _ : state) presentFrame();
}
BENCHMARK(Flip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
