// Records the journals the service's tests submit, once for all of them (a CTest fixture):
// game-script plays through the real core on the headless backend and records the run.
//   record_journals OUTDIR [--long]
// OUTDIR/played.qrj: a game played to game over that took the local table's first row, name ACE;
// OUTDIR/played.json: its difficulty and final score;
// OUTDIR/nogame.qrj: a run that ended no game;
// OUTDIR/short*.qrj: one short play (a row cleared, then the well filled at once, before the
// first judgement)
// recorded as a cheater would alter its journal: short.qrj (name ACE), short-renamed.qrj (BOB),
// short-hard.qrj (the settings' difficulty byte 3 instead of 1), short-later.qrj (the clock
// 2^32 s later, which the seed does not see), short-cut.qrj (the run ends while the name is
// typed); short-2000.qrj: a short play of its own dated 2000, before these rules were made;
// with --long, OUTDIR/long.qrj: about ten minutes of play, for the benchmark.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "tests/e2e/bot.h"
#include "tests/support/game_script.h"

namespace fs = std::filesystem;
using testsupport::GameFolder;
using testsupport::Json;
using testsupport::LiveGame;

namespace {

int wellPieces = 0;
bool playWellForAWhile(const PlayRecord& r) { return r.pieces < wellPieces; }

std::string clockText(std::time_t now) {
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string clockNow() { return clockText(std::time(nullptr)); }

void recordInto(const fs::path& journal) {
  fs::remove(journal);
  setenv("GAME_SCRIPT_RECORD", journal.c_str(), 1);
}

// The short play, started at the clock `start` with the settings' difficulty, ended with the
// name typed (nothing typed: the run ends in the name entry).
bool recordShortPlay(const fs::path& journal, std::time_t start, int difficulty, const std::string& name) {
  GameFolder folder;
  testsupport::Bytes settings = folder.read("config.ini");
  if (settings.size() != 16) return false;
  settings[0] = static_cast<uint8_t>(difficulty);
  folder.write("config.ini", settings);
  recordInto(journal);
  LiveGame live(folder, "localtime " + clockText(start) + "\n");
  live.send("wait 100\nkey press RETURN\nwait 50\n");
  const PlayRecord record = playGame(live, 200, [](const PlayRecord& r) { return r.rowClears < 1; });
  if (!record.last["gameOver"].get<bool>()) return false;
  live.send("wait 200\n");
  for (char c : name) live.send(std::string("key press ") + c + "\n");
  if (!name.empty()) live.send("key press RETURN\nwait 30\n");
  live.finish();
  return fs::exists(journal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: record_journals OUTDIR [--long]\n");
    return 2;
  }
  const fs::path out = argv[1];
  const bool longRun = argc > 2 && std::string(argv[2]) == "--long";
  fs::create_directories(out);
  {
    GameFolder folder;
    recordInto(out / "played.qrj");
    // Played now: the service refuses a date before its rules were made.
    LiveGame live(folder, "localtime " + clockNow() + "\n");
    live.send("wait 100\nkey press RETURN\nwait 50\n");
    wellPieces = 12;
    const PlayRecord record = playGame(live, 200, playWellForAWhile);
    if (!record.last["gameOver"].get<bool>()) {
      std::fprintf(stderr, "record_journals: the game did not end\n");
      return 1;
    }
    live.send("key press A\nkey press C\nkey press E\nkey press RETURN\nwait 30\n");
    const Json state = live.dump();
    const int difficulty = state["difficulty"].get<int>();
    const Json row = state["localScores"][difficulty][0];
    if (row["name"] != "ACE") {
      std::fprintf(stderr, "record_journals: the game took no first row: %s\n", row.dump().c_str());
      return 1;
    }
    live.finish();
    std::ofstream(out / "played.json") << Json{{"difficulty", difficulty}, {"score", row["score"]}}.dump() << "\n";
  }
  {
    GameFolder folder;
    recordInto(out / "nogame.qrj");
    LiveGame live(folder);
    live.send("wait 500\nkey press RETURN\nwait 2000\n");
    live.finish();
  }
  {
    const std::time_t start = std::time(nullptr);
    const std::time_t turn = std::time_t{1} << 32;
    const struct {
      const char* file;
      std::time_t start;
      int difficulty;
      const char* name;
    } plays[] = {{"short.qrj", start, 1, "ACE"},      {"short-renamed.qrj", start, 1, "BOB"},
                 {"short-hard.qrj", start, 3, "ACE"}, {"short-later.qrj", start + turn, 1, "ACE"},
                 {"short-cut.qrj", start, 1, ""},     {"short-2000.qrj", 946684800, 1, "ACE"}};
    for (const auto& p : plays)
      if (!recordShortPlay(out / p.file, p.start, p.difficulty, p.name)) {
        std::fprintf(stderr, "record_journals: the short play %s did not end\n", p.file);
        return 1;
      }
  }
  if (longRun) {
    GameFolder folder;
    recordInto(out / "long.qrj");
    LiveGame live(folder);
    live.send("wait 100\nkey press RETURN\nwait 50\n");
    // Good play for about ten minutes of the game's time (a piece takes a couple of seconds),
    // then bad play to the end of the game.
    wellPieces = 680;
    playGame(live, 900, playWellForAWhile);
    live.send("key press RETURN\nwait 100\n");
    live.finish();
  }
  unsetenv("GAME_SCRIPT_RECORD");
  for (const char* name : {"played.qrj", "nogame.qrj"})
    if (!fs::exists(out / name)) {
      std::fprintf(stderr, "record_journals: game-script wrote no %s\n", name);
      return 1;
    }
  return 0;
}
