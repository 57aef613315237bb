// The high-score files through whole runs of the game: what a start makes of them, what a game
// and its typed name put into them, and what a quit writes.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

#include "tables.h"
#include "tests/support/game_script.h"

using namespace testsupport;

namespace {

constexpr int normal = 1;

// Starts a game on the difficulty of the settings (normal), holds the drop key until the well
// has filled up and the game is over, and dumps the state.
const std::string playToGameOver =
    "wait 100\n"
    "key press RETURN\n"
    "key down SPACE\n"
    "wait 60000\n"
    "key up SPACE\n"
    "wait 100\n"
    "dump ../over.json\n";

// Local tables whose normal table holds 900, 800, 800, 500 and then scores below zero, so that
// a game ended with 0 points earns row 4.
Tables belowZeroTables() {
  Tables set = blankSet();
  const int32_t scores[10] = {900, 800, 800, 500, -10, -20, -30, -40, -50, -60};
  const char* const names[10] = {"ALMA",  "BRUNO",  "CLARA", "DORIAN", "EMIL",
                                 "FRIDA", "GUSTAV", "HILDE", "IGOR",   "JANA"};
  for (int r = 0; r < 10; ++r) setRow(set, normal, r, names[r], scores[r]);
  setRow(set, 0, 0, "EASY ONE", 12345);
  return set;
}

TEST(HighScores, ANamedScoreIsSavedAtQuit) {
  GameFolder copy;
  const Tables before = belowZeroTables();
  copy.write("data/local.dat", storedFile(before));
  const Bytes internet = copy.read("data/global.dat");

  const GameRun run = runGame(copy, playToGameOver +
                                        "key press Z\nkey press E\nkey press D\nwait 100\ndump ../typing.json\n"
                                        "key press RETURN\nwait 100\ndump ../named.json\n" +
                                        quitScript);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(run.has("exit 0")) << run.log;

  const Json over = copy.dump("over.json");
  ASSERT_TRUE(over["gameOver"]);
  ASSERT_EQ(over["score"], 0) << "the drop key alone clears no rows";
  EXPECT_EQ(over["nameEntryRow"], 4) << "0 goes below 500 and above -10";
  EXPECT_EQ(copy.dump("typing.json")["nameEntryText"], "ZED");

  Tables after = before;
  for (int r = 9; r > 4; --r) after[normal].entries[r] = before[normal].entries[r - 1];
  setRow(after, normal, 4, "ZED", 0);
  const Json named = copy.dump("named.json");
  EXPECT_EQ(named["nameEntryRow"], -1);
  expectShown(named["localScores"], after, "local after naming");

  EXPECT_EQ(copy.read("data/local.dat"), storedFile(after)) << "rows 4 to 8 moved down, the old row 9 dropped";
  EXPECT_EQ(copy.read("data/global.dat"), internet);
}

// Two copies of the game in one folder, both started before either quits: each enters a named
// score, and the second to quit keeps the first one's row.
TEST(HighScores, TwoGamesInOneFolderKeepBothScores) {
  GameFolder copy;
  const Tables before = belowZeroTables();
  copy.write("data/local.dat", storedFile(before));
  LiveGame first(copy), second(copy);
  first.send(playToGameOver + "key press A\nkey press N\nkey press N\nkey press A\nkey press RETURN\nwait 100\n");
  ASSERT_EQ(first.dump()["nameEntryRow"], -1);
  second.send(playToGameOver + "key press B\nkey press E\nkey press R\nkey press T\nkey press RETURN\nwait 100\n");
  ASSERT_EQ(second.dump()["nameEntryRow"], -1);

  first.send(quitScript);
  const GameRun firstRun = first.finish();
  EXPECT_TRUE(firstRun.has("exit 0")) << firstRun.log;
  second.send(quitScript);
  const GameRun secondRun = second.finish();
  EXPECT_TRUE(secondRun.has("exit 0")) << secondRun.log;

  // Both scored 0: the first one's row stays above the second's equal score.
  Tables after = before;
  for (int r = 9; r > 5; --r) after[normal].entries[r] = before[normal].entries[r - 2];
  setRow(after, normal, 4, "ANNA", 0);
  setRow(after, normal, 5, "BERT", 0);
  EXPECT_EQ(copy.read("data/local.dat"), storedFile(after));
}

TEST(HighScores, NoPointsEnterNoTableOfZeros) {
  GameFolder copy;
  const Bytes local = copy.read("data/local.dat");
  const GameRun run = runGame(copy, playToGameOver + quitScript);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const Json over = copy.dump("over.json");
  ASSERT_TRUE(over["gameOver"]);
  EXPECT_EQ(over["nameEntryRow"], -1);
  EXPECT_EQ(copy.read("data/local.dat"), local);
}

// The window closed by the system (its close button, Alt+F4, the session ending) keeps a finished
// game's row at once, the name being typed finished as Return would; a game still in play is lost.
TEST(HighScores, ClosingTheWindowKeepsAFinishedGamesRow) {
  struct Case {
    const char* what;
    std::string script;
    const char* name;  // the row the game took, or nullptr: the file as it was
  };
  const Case cases[] = {
      {"while the name is typed", playToGameOver + "key press Z\nkey press E\nkey press D\nwait 50\n", "ZED"},
      {"before a letter was typed", playToGameOver, "NONAME"},
      {"after the name was entered",
       playToGameOver + "key press Z\nkey press E\nkey press D\nkey press RETURN\nwait 50\n", "ZED"},
      {"in play", "wait 100\nkey press RETURN\nwait 2000\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder copy;
    const Tables before = belowZeroTables();
    copy.write("data/local.dat", storedFile(before));
    const GameRun run = runGame(copy, c.script + "close\nwait 100\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.has("exit 0")) << run.log;
    Tables after = before;
    if (c.name) {
      for (int r = 9; r > 4; --r) after[normal].entries[r] = before[normal].entries[r - 1];
      setRow(after, normal, 4, c.name, 0);
    }
    EXPECT_EQ(copy.read("data/local.dat"), storedFile(after));
  }
}

TEST(HighScores, ALocalFileWithAWrongCheckByteEndsTheStart) {
  for (int error : {+1, -1}) {
    SCOPED_TRACE("check byte off by " + std::to_string(error));
    GameFolder copy;
    const Bytes local = storedFile(belowZeroTables(), error);
    copy.write("data/local.dat", local);
    const GameRun run = runGame(copy, "wait 1000\ndump ../state.json\n" + std::string(quitScript));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.has("box \"\" \"Can't read file !\"")) << run.log;
    EXPECT_TRUE(run.has("exit 0")) << run.log;
    EXPECT_FALSE(std::filesystem::exists(copy.beside("state.json"))) << "the game never ran";
    EXPECT_EQ(copy.read("data/local.dat"), local) << "the file is left as it was";
  }
}

TEST(HighScores, DamagedFilesAreShownAsReadAndLeftAsTheyWere) {
  // A local file with a right check byte but names that run on without their zero or hold
  // control characters; an Internet file of noise.
  Tables local = belowZeroTables();
  std::memcpy(local[normal].entries[0].name, "ABCDEFGHIJKLMNOP", 16);
  const char control[16] = {1, 2, 7, 8, 9, 10, 13, 27, 31, 127, '\x85', '\xff', 12, 11, 'x', 0};
  std::memcpy(local[normal].entries[1].name, control, 16);
  const Bytes internet = noise(scoreFileSize, 99);

  Tables shownLocal = local, shownInternet = decodedFile(internet);
  shownLocal[normal].entries[0].name[15] = 0;
  for (HighScoreTable& table : shownInternet)
    for (HighScoreEntry& entry : table.entries)
      if (strnlen(entry.name, 16) == 16) entry.name[15] = 0;

  GameFolder copy;
  copy.write("data/local.dat", storedFile(local));
  copy.write("data/global.dat", internet);
  // Opens the high-score page, shows both tables, and quits.
  const GameRun run = runGame(copy,
                              "wait 100\ndump ../state.json\n"
                              "key press DOWN\nkey press DOWN\nkey press RETURN\nwait 100\nshot ../local.png\n"
                              "key press F6\nwait 100\nshot ../internet.png\n" +
                                  std::string(quitScript));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(run.has("exit 0")) << run.log;
  EXPECT_FALSE(run.has("Can't read file")) << run.log;
  const Json state = copy.dump("state.json");
  expectShown(state["localScores"], shownLocal, "local");
  expectShown(state["internetScores"], shownInternet, "internet");
  EXPECT_TRUE(std::filesystem::exists(copy.beside("internet.png")));

  EXPECT_EQ(copy.read("data/global.dat"), internet) << "never written";
  EXPECT_EQ(copy.read("data/local.dat"), storedFile(shownLocal)) << "saved as shown: only the cut name differs";
}

TEST(HighScores, MissingOrShortFilesStartWithBlankTablesAndAreNotCreated) {
  struct Case {
    const char* what;
    bool localPresent;
    Bytes localFile;
    bool internetPresent;
    Bytes internetFile;
  };
  const Case cases[] = {
      {"both missing", false, {}, false, {}},
      {"both short", true, Bytes(1000, 0x33), true, Bytes(12, 0)},
      {"both empty", true, {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder copy;
    copy.remove("data/local.dat");
    copy.remove("data/global.dat");
    if (c.localPresent) copy.write("data/local.dat", c.localFile);
    if (c.internetPresent) copy.write("data/global.dat", c.internetFile);
    const GameRun run = runGame(copy, "wait 100\ndump ../state.json\n" + std::string(quitScript));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_FALSE(run.has("box")) << run.log;
    const Json state = copy.dump("state.json");
    expectShown(state["localScores"], blankSet(), "local");
    expectShown(state["internetScores"], blankSet(), "internet");
    EXPECT_EQ(copy.exists("data/local.dat"), c.localPresent);
    EXPECT_EQ(copy.exists("data/global.dat"), c.internetPresent);
    if (c.localPresent) {
      EXPECT_EQ(copy.read("data/local.dat"), storedFile(blankSet())) << "an existing file is saved whole";
    }
    if (c.internetPresent) {
      EXPECT_EQ(copy.read("data/global.dat"), c.internetFile);
    }
  }
}

// The name entry types only keys pressed while it is open: the drop key held as the game ends,
// and its auto-repeat, type nothing until it is let go; a key pressed anew types as ever.
TEST(HighScores, AKeyHeldAsTheGameEndsTypesNothing) {
  const std::string repeats = [] {
    std::string r;
    for (int i = 0; i < 20; ++i) r += "key repeat SPACE\nwait 30\n";
    return r;
  }();
  struct Case {
    const char* what;
    std::string afterGame;
    const char* name;
  };
  const Case cases[] = {
      {"Space held and repeating, then the name", repeats + "key up SPACE\nkey press Z\nkey press E\nkey press D\n",
       "ZED"},
      {"Space pressed again after it was let go types a blank",
       repeats + "key up SPACE\nkey press Z\nkey press SPACE\nkey press E\n", "Z E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder copy;
    const Tables before = belowZeroTables();
    copy.write("data/local.dat", storedFile(before));
    // The drop key stays down past the end of the game.
    const GameRun run = runGame(copy, "wait 100\nkey press RETURN\nkey down SPACE\nwait 60000\n" + c.afterGame +
                                          "key press RETURN\nwait 100\n" + quitScript);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Tables after = before;
    for (int r = 9; r > 4; --r) after[normal].entries[r] = before[normal].entries[r - 1];
    setRow(after, normal, 4, c.name, 0);
    EXPECT_EQ(copy.read("data/local.dat"), storedFile(after));
  }
}

// A small file system of its own for the score and settings files, in a mount namespace of this
// test's process; empty when this machine allows neither.
std::string smallFileSystem(const std::filesystem::path& where) {
  std::filesystem::create_directories(where);
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    // Not allowed to mount here: a user namespace of its own may be, as this user mapped to root.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "no mount namespace: " + std::string(std::strerror(errno));
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("quorix-full", where.c_str(), "tmpfs", 0, "size=64k") != 0)
    return "no tmpfs: " + std::string(std::strerror(errno));
  return "";
}

// Fills the file system at where until no byte more fits.
void fill(const std::filesystem::path& where) {
  std::ofstream filler(where / "filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (filler.write(block.data(), block.size())) {
  }
}

// A full disk never loses a score without a word: the player is told in the game's box which file
// could not be written and why, the row stays, and the next name typed once there is room (or the
// quit) saves it; the file on disk stays whole meanwhile.
TEST(HighScores, AFullDiskIsToldAndTheRowIsSavedAtTheNextChance) {
  GameFolder copy;
  const std::filesystem::path disk = copy.beside("disk");
  if (const std::string why = smallFileSystem(disk); !why.empty()) GTEST_SKIP() << why;
  const Tables before = belowZeroTables();
  {
    std::ofstream(disk / "local.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(storedFile(before).data()),
               static_cast<std::streamsize>(storedFile(before).size()));
    const Bytes settings = copy.read("config.ini");
    std::ofstream(disk / "config.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(settings.data()), static_cast<std::streamsize>(settings.size()));
  }
  copy.remove("data/local.dat");
  copy.remove("config.ini");
  std::filesystem::create_symlink(disk / "local.dat", copy.game("data/local.dat"));
  std::filesystem::create_symlink(disk / "config.ini", copy.game("config.ini"));
  fill(disk);

  LiveGame live(copy);
  live.send(playToGameOver + "key press Z\nkey press E\nkey press D\nkey press RETURN\nwait 100\n");
  Tables named = before;
  for (int r = 9; r > 4; --r) named[normal].entries[r] = before[normal].entries[r - 1];
  setRow(named, normal, 4, "ZED", 0);
  expectShown(live.dump()["localScores"], named, "the row stays");
  EXPECT_EQ(copy.read("data/local.dat"), storedFile(before)) << "the file as it was";

  // Room again: the next game's name saves both rows; the quit saves the settings.
  std::filesystem::remove(disk / "filler");
  live.send("key press ESCAPE\nwait 100\n" + playToGameOver + "key press A\nkey press B\nkey press RETURN\nwait 100\n");
  Tables both = named;
  for (int r = 9; r > 5; --r) both[normal].entries[r] = named[normal].entries[r - 1];
  setRow(both, normal, 5, "AB", 0);
  expectShown(live.dump()["localScores"], both, "both rows");
  EXPECT_EQ(copy.read("data/local.dat"), storedFile(both));

  // Full again at the quit: the settings cannot be written, and the player is told that too.
  fill(disk);
  live.send(quitScript);
  const GameRun run = live.finish();
  EXPECT_TRUE(run.has("exit 0")) << run.log;
  const auto boxes = run.lines("box ");
  ASSERT_EQ(boxes.size(), 2u) << run.log << "(nothing unsaved is lost at the quit: no box for the scores)";
  EXPECT_NE(boxes[0].find("The high scores could not be saved to data/local.dat: No space left on device"),
            std::string::npos)
      << boxes[0];
  EXPECT_NE(boxes[0].find("saved again"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("The settings could not be saved to config.ini: No space left on device"), std::string::npos)
      << boxes[1];
  EXPECT_EQ(copy.read("data/local.dat"), storedFile(both));
}

}  // namespace
