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

namespace {

void writeFile(const char* path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// Memory-backed where the system has it: every save flushes to disk, which is all a disk would
// add to the run's time.
std::filesystem::path scratchFolder() {
  std::error_code ec;
  if (access("/dev/shm", W_OK) == 0 && std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// Takes up to n bytes of the input.
size_t take(const uint8_t*& data, size_t& size, size_t n) {
  const size_t got = size < n ? size : n;
  data += got;
  size -= got;
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = (scratchFolder() / "quorix-scores-fuzz-XXXXXX").string();
  if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) std::abort();
  std::filesystem::create_directory("data");
  static const std::string folder = dir;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* at = data;
  writeFile("config.ini", at, take(data, size, 16));
  at = data;
  writeFile("data/local.dat", at, take(data, size, 1001));
  at = data;
  writeFile("data/global.dat", at, take(data, size, 1001));

  setDefaultSettings();
  readSettings();
  readHighScores();
  // Another game in the folder may save before this one does.
  const bool otherSaves = size > 0 && (*data & 1);
  take(data, size, 1);
  if (otherSaves) {
    at = data;
    const size_t n = take(data, size, 1001);
    if (n > 0) writeFile("data/local.dat", at, n);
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
  writeHighScores();
  writeSettings();
  // The save leaves a whole table file, whatever the file held before.
  if (std::filesystem::file_size("data/local.dat") != 1001) __builtin_trap();
  return 0;
}
