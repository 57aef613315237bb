// gamedata GAME_FOLDER: writes the game folder's first config.ini (the default settings),
// data/local.dat (blank tables) and data/global.dat (an Internet table as it stood when the
// game shipped), in the very layouts and coding the game reads.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "persist/score_file_format.h"
#include "persist/settings.h"

namespace {

struct Row {
  const char* name;
  int32_t score;
};

// Ten rows per difficulty, easy first, best first. The faster pieces fall on a harder
// difficulty, the sooner a game ends, so the scores shrink from table to table.
constexpr Row internetRows[5][highScoreRows] = {
    {{"KRISTOF", 24185},
     {"MAGDALENA", 21740},
     {"NIGHTOWL", 19365},
     {"TOMEK 77", 17910},
     {"ANNIKA", 15425},
     {"PETR NOVAK", 13680},
     {"JULIA", 11835},
     {"STACKER", 10260},
     {"DENNIS R", 8645},
     {"GRETA", 7190}},
    {{"NIGHTOWL", 17260},
     {"VIKTOR", 15845},
     {"KRISTOF", 13970},
     {"ELENA K", 12335},
     {"MIKKO", 11020},
     {"ROB 1999", 9675},
     {"SANNA", 8390},
     {"OSKAR", 7115},
     {"FELIX", 5980},
     {"IRINA", 4925}},
    {{"ZOLTAN", 11340},
     {"MAGDALENA", 10285},
     {"BLOCKHEAD", 9160},
     {"RADEK", 8025},
     {"HEIDI", 7170},
     {"JONAS B", 6305},
     {"KATARINA", 5480},
     {"MILOS", 4615},
     {"NINA", 3890},
     {"PAVEL", 3265}},
    {{"BLOCKHEAD", 7730},
     {"SZYMON", 6985},
     {"VIKTOR", 6240},
     {"ILSE", 5515},
     {"QUORIXFAN", 4860},
     {"BORIS", 4195},
     {"ANJA", 3640},
     {"TOMAS", 3085},
     {"HANS", 2560},
     {"EVA", 2115}},
    {{"ZOLTAN", 6470},
     {"YURI", 5835},
     {"NIGHTOWL", 5190},
     {"MARCUS", 4625},
     {"LUKAS", 4010},
     {"KARL", 3485},
     {"DRAGAN", 2970},
     {"OLGA", 2455},
     {"SZYMON", 1990},
     {"MIKKO", 1580}},
};

// Names a player could have typed (at most 12 blanks, digits and capitals), scores best first.
constexpr bool typeable(const char* name) {
  int length = 0;
  for (; name[length]; ++length)
    if (!(name[length] == ' ' || (name[length] >= '0' && name[length] <= '9') ||
          (name[length] >= 'A' && name[length] <= 'Z')))
      return false;
  return length >= 1 && length <= maxNameLength;
}
constexpr bool plausible() {
  for (const auto& table : internetRows)
    for (int row = 0; row < highScoreRows; ++row)
      if (!typeable(table[row].name) || (row > 0 && table[row].score >= table[row - 1].score)) return false;
  return true;
}
static_assert(plausible());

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

  HighScoreSet blank{}, internet{};
  for (int difficulty = 0; difficulty < 5; ++difficulty)
    for (int row = 0; row < highScoreRows; ++row) {
      blank[difficulty].entries[row] = entry(" ", 0);
      const Row& r = internetRows[difficulty][row];
      internet[difficulty].entries[row] = entry(r.name, r.score);
    }

  const SettingsBytes settingsFile = settingsBytes(defaultSettingsRecord());
  const ScoreFile localFile = encodeScoreFile(blank), internetFile = encodeScoreFile(internet);
  const bool ok = writeFile(folder / "config.ini", settingsFile) && writeFile(folder / "data/local.dat", localFile) &&
                  writeFile(folder / "data/global.dat", internetFile);
  return ok ? 0 : 1;
}
