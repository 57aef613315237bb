// Records the journals the service's tests submit, once for all of them (a CTest fixture):
// game-script plays through the real core on the headless backend and records the run.
//   record_journals OUTDIR [--long]
// OUTDIR/played.qrj: a game played to game over that took the local table's first row, name ACE;
// OUTDIR/played.json: its difficulty and final score;
// OUTDIR/nogame.qrj: a run that ended no game;
// with --long, OUTDIR/long.qrj: about ten minutes of play, for the benchmark.
#include <cstdio>
#include <cstdlib>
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

void recordInto(const fs::path& journal) {
  fs::remove(journal);
  setenv("GAME_SCRIPT_RECORD", journal.c_str(), 1);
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
    LiveGame live(folder, "localtime 2026-12-18 20:00:00\n");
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
