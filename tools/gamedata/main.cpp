// gamedata GAME_FOLDER: writes the game folder's first config.ini (the default settings),
// data/local.dat and data/global.dat (blank tables: every name a single blank, every score 0; the
// Internet table holds real players only once inet has brought it up to date), in the very
// layouts and coding the game reads.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "persist/score_file_format.h"
#include "persist/settings.h"

namespace {

HighScoreEntry entry(const char* name, int32_t score) {
  HighScoreEntry e{};
  std::strncpy(e.name, name, maxNameLength);
  e.score = score;
  return e;
}

bool writeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (file) return true;
  std::fprintf(stderr, "gamedata: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gamedata GAME_FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder / "data", error);

  HighScoreSet blank{};
  for (int difficulty = 0; difficulty < 5; ++difficulty)
    for (int row = 0; row < highScoreRows; ++row) blank[difficulty].entries[row] = entry(" ", 0);

  const SettingsBytes settingsFile = settingsBytes(defaultSettingsRecord());
  const ScoreFile blankFile = encodeScoreFile(blank);
  const bool ok = writeFile(folder / "config.ini", settingsFile) && writeFile(folder / "data/local.dat", blankFile) &&
                  writeFile(folder / "data/global.dat", blankFile);
  return ok ? 0 : 1;
}
