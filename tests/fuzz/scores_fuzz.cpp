// The settings and high-score files as the game reads them at start-up, a finished game's name
// typed into the local table, and the save at quit, in a game folder of the fuzzer's own. The
// input is config.ini (16 bytes), data/local.dat and data/global.dat (1001 bytes each, as far as
// the input reaches), a byte whose lowest bit says that another game saves a local.dat (the next
// 1001 bytes) before this one quits, then a score and the keys typed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "persist/highscore_files.h"
#include "persist/highscores.h"
#include "persist/settings.h"
#include "rules/game_state.h"
#include "tests/fuzz/scratch.h"

namespace {

// Takes up to n bytes of the input.
size_t take(const uint8_t*& data, size_t& size, size_t n) {
  const size_t got = size < n ? size : n;
  data += got;
  size -= got;
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (chdir(fuzz::scratchFolder("scores").c_str()) != 0) std::abort();
  std::filesystem::create_directory("data");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* at = data;
  fuzz::writeFile("config.ini", at, take(data, size, 16));
  at = data;
  fuzz::writeFile("data/local.dat", at, take(data, size, 1001));
  at = data;
  fuzz::writeFile("data/global.dat", at, take(data, size, 1001));

  setDefaultSettings();
  readSettings();
  readHighScores();
  // Another game in the folder may save before this one does.
  const bool otherSaves = size > 0 && (*data & 1);
  take(data, size, 1);
  if (otherSaves) {
    at = data;
    const size_t n = take(data, size, 1001);
    if (n > 0) fuzz::writeFile("data/local.dat", at, n);
  }
  int32_t score = 0;
  for (int b = 0; b < 4 && size > 0; ++b, ++data, --size) score |= int32_t(uint32_t(*data) << (8 * b));
  game.nameEntryRow = -1;
  game.awardedPoints.set(score);
  insertHighScore(score);
  if (game.nameEntryRow >= 0) {
    for (; size > 0; ++data, --size) typeNameKey(*data);
    finishNameEntry();
  }
  writeHighScores(true);
  writeSettings();
  // The save leaves a whole table file, whatever the file held before.
  if (std::filesystem::file_size("data/local.dat") != 1001) __builtin_trap();
  return 0;
}
