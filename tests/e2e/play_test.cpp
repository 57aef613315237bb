/*
 * Plays real games through game-script, partly with the bot and partly with single keys, and
 * checks the rules of play, the pause and the handling of lost time. Each test starts a game from
 * the main menu in its own folder, then compares state dumps taken before and after a step; sounds
 * and the exit are counted in the log that finish returns. All times are virtual, and a tick is 13
 * ms, which is where most of the bounds come from. The predicates passed to playGame decide when
 * the bot turns from good play to bad.
 */
#include <gtest/gtest.h>

#include "bot.h"
#include "tests/support/game_script.h"

using namespace testsupport;

namespace {

const char* const fixedStart = "localtime 2001-02-03 04:05:06\n";

// Turns the piece's x in pixels into a column: columns are 30 wide and the first starts at 307, so
// x = 397 gives 3.
int column(const Json& state) { return (state["piece"]["x"].get<int>() - 307) / 30; }

// True while the bot should play well. The limit of 150 pieces makes it turn bad even if no bomb
// or level came, so the well can still overflow within the 400 pieces the test allows.
bool untilBombAndLevel(const PlayRecord& record) {
  return !(record.sawBomb && record.sawLevelUp) && record.pieces < 150;
}

// A whole game: the bot plays well until it has earned a bomb and a level, then badly until
// the punishment piece comes and the well overflows; the score goes into the table under a typed name.
TEST(Play, WholeGameFromTheMenuToNameEntry) {
  GameFolder folder;
  LiveGame live(folder, fixedStart);
  live.send("wait 100\nkey press RETURN\nwait 50\n");
  const Json start = live.dump();
  ASSERT_FALSE(start["inMenu"].get<bool>());
  ASSERT_EQ(start["level"], 1);

  // Returns at game over or after 400 pieces; the gameOver assertion below tells the two apart.
  const PlayRecord record = playGame(live, 400, untilBombAndLevel);
  const Json& end = record.last;
  EXPECT_GT(record.rowClears, 5);
  EXPECT_TRUE(record.sawBomb);
  EXPECT_TRUE(record.sawLevelUp);
  ASSERT_TRUE(end["gameOver"].get<bool>());
  EXPECT_TRUE(end["inMenu"].get<bool>());
  EXPECT_EQ(end["menuPage"], 1);
  EXPECT_TRUE(end["showLocalScores"].get<bool>());
  const int finalScore = end["targetScore"].get<int>();
  EXPECT_EQ(end["score"].get<int>(), finalScore) << "the table's score is shown at once";
  ASSERT_EQ(end["nameEntryRow"], 0) << "blank tables: any score takes the first row";
  // The first index is the difficulty, 1 as the game starts, and the second the row, the same one
  // nameEntryRow points to.
  EXPECT_EQ(end["localScores"][1][0]["score"], finalScore);

  // The 1 is typed and BACK removes it. Were digits ignored, BACK would leave "AC"; were BACK
  // ignored, the text would be "ACE1".
  live.send("key press A\nkey press C\nkey press E\nkey press 1\nkey press BACK\nwait 30\n");
  Json typing = live.dump();
  EXPECT_EQ(typing["nameEntryText"], "ACE");
  // Outside name entry F12 quits the game, as the end of this test shows, so here it must be
  // swallowed.
  live.send("key press F12\nkey press ESCAPE\nwait 30\n");
  typing = live.dump();
  EXPECT_EQ(typing["nameEntryRow"], 0) << "F12 and Escape do nothing during name entry";
  live.send("key press RETURN\nwait 30\n");
  const Json named = live.dump();
  EXPECT_EQ(named["nameEntryRow"], -1);
  EXPECT_EQ(named["localScores"][1][0]["name"], "ACE");
  EXPECT_EQ(named["menuPage"], 1) << "the high-score page stays";

  // With the name entered F12 works again; 4000 ms leave room for the three-second farewell before
  // the exit.
  live.send("key press F12\nwait 4000\n");
  const GameRun result = live.finish();
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_GT(countLines(result.log, "sound data\\BoxHit.wav"), 20);
  EXPECT_GE(countLines(result.log, "sound data\\Boom.wav"), record.rowClears);
  EXPECT_EQ(countLines(result.log, "sound data\\gameover.wav"), 1);
  EXPECT_GE(countLines(result.log, "sound data\\Yes.wav"), 1) << "the bomb came to rest";
  EXPECT_GE(countLines(result.log, "sound data\\vzriv.wav"), 1) << "and blew up";
  EXPECT_GE(countLines(result.log, "sound data\\NextLevel.wav"), 1);
  EXPECT_EQ(countLines(result.log, "exit 0"), 1);
}

// Good play goes on until the first three or four rows at once; after that the bot plays badly,
// which ends the game sooner than the 250 pieces would.
bool untilBonusRows(const PlayRecord& record) { return !record.sawBonusRows; }

// Three or four rows at once: the bot keeps the last column open for a long piece.
TEST(Play, ThreeOrFourRowsAtOnceAreCheered) {
  GameFolder folder;
  LiveGame live(folder, fixedStart);
  live.send("wait 100\nkey press RETURN\nwait 50\n");
  const PlayRecord record = playGame(live, 250, untilBonusRows, true);
  EXPECT_TRUE(record.sawBonusRows);
  const GameRun result = live.finish();
  EXPECT_GE(countLines(result.log, "sound data\\voice"), 1) << "a cheering voice";
}

TEST(Play, MoveRotateAndDrop) {
  GameFolder folder;
  LiveGame live(folder, fixedStart);
  live.send("wait 100\nkey press RETURN\nwait 20\n");
  Json before = live.dump();
  // Held right: moves at once, then after 221 ms, then every 39 ms.
  live.send("key down RIGHT\nwait 300\nkey up RIGHT\nwait 20\n");
  // Moves fall at 0, 221, 260 and 299 ms, so 300 ms give four at most. A wall may stop the piece
  // earlier, hence only one is required.
  Json after = live.dump();
  const int moved = column(after) - column(before);
  EXPECT_GE(moved, 1);
  EXPECT_LE(moved, 4);
  // A tap moves exactly one column left.
  live.send("key down LEFT\nwait 10\nkey up LEFT\nwait 30\n");
  EXPECT_EQ(column(live.dump()), column(after) - 1);

  const int rotation = after["piece"]["rotation"].get<int>();
  live.send("key press UP\nwait 10\n");
  const Json turned = live.dump();
  // Nothing is claimed about the rotation number of shape 5.
  if (turned["piece"]["shape"] != 5) {
    EXPECT_NE(turned["piece"]["rotation"].get<int>(), rotation);
  }

  // Fast fall while the drop key is held, the normal speed after its release.
  live.send("key down DOWN\nwait 50\n");
  EXPECT_EQ(live.dump()["fallSpeed"], 10.0);
  live.send("key up DOWN\nwait 20\n");
  EXPECT_EQ(live.dump()["fallSpeed"], 0.5);
  live.send("key down SPACE\nwait 1000\nkey up SPACE\nwait 20\n");
  const Json landed = live.dump();
  // A cell whose first value is -1 is empty. Exactly four filled cells mean that one piece landed
  // and that the held key did not bring down the next one too.
  int cells = 0;
  for (auto& row : landed["well"])
    for (auto& cell : row) cells += cell[0].get<int>() != -1;
  EXPECT_EQ(cells, 4);
  EXPECT_LT(landed["piece"]["y"].get<double>(), 30.0) << "the next piece came in";
}

TEST(Play, PauseFreezesTheGameAndResumes) {
  GameFolder folder;
  LiveGame live(folder, fixedStart);
  live.send("wait 100\nkey press RETURN\nwait 200\nkey press ESCAPE\nwait 20\n");
  const Json paused = live.dump();
  ASSERT_TRUE(paused["inMenu"].get<bool>());
  EXPECT_FALSE(paused["gameOver"].get<bool>());
  live.send("wait 2000\n");
  const Json later = live.dump();
  EXPECT_EQ(later["piece"]["y"], paused["piece"]["y"]);
  EXPECT_EQ(later["performanceTicks"], paused["performanceTicks"]);
  // 2000 ms are 153 ticks. The general tick counter runs on in the menu, while the piece and
  // performanceTicks stand still.
  EXPECT_GT(later["ticks"].get<int>(), paused["ticks"].get<int>() + 100);
  live.send("click right\nwait 100\n");
  const Json resumed = live.dump();
  EXPECT_FALSE(resumed["inMenu"].get<bool>());
  EXPECT_GT(resumed["piece"]["y"].get<double>(), later["piece"]["y"].get<double>());
}

// A gap in which the game could not be played (another window active, the loop stalled: a
// suspended machine, a stopped process) pauses a game in play before the time owed runs, so
// the well stays as it was; a shorter stall plays on, and the menus stay as they were.
TEST(Play, AGapInPlayPausesTheGameBeforeTheTimeOwedRuns) {
  struct Case {
    const char* name;
    const char* before;  // from start-up to just before the gap
    const char* gap;
    bool paused;  // the pause menu is open after the gap
    int menuPage, menuSelection;
  };
  const char* const playing = "wait 100\nkey press RETURN\nwait 200\n";
  // Losing the focus pauses a game however short the absence, so 90 ms count like 90 s, but a
  // stall is judged by its length. "frame 20000" makes frames 20 s long, "wait 1" runs one of
  // them, and "frame 16" returns to short ones. In the two menu cases "paused" only means that the
  // menu is still open, on the page and item chosen before the gap.
  const Case cases[] = {
      {"away 90 s in play", playing, "activate off\nwait 90000\nactivate on\nwait 30\n", true, 0, 0},
      {"away 90 ms in play", playing, "activate off\nwait 90\nactivate on\nwait 30\n", true, 0, 0},
      {"a stall of 20 s in play", playing, "frame 20000\nwait 1\nframe 16\nwait 30\n", true, 0, 0},
      {"a stall of just under a second plays on", playing, "frame 980\nwait 1\nframe 16\nwait 30\n", false, 0, 0},
      {"away from the options page", "wait 100\nkey press DOWN\nkey press RETURN\nkey press DOWN\nwait 50\n",
       "activate off\nwait 90000\nactivate on\nwait 30\n", true, 2, 1},
      {"a stall on the main menu", "wait 100\nkey press DOWN\nkey press DOWN\nwait 50\n",
       "frame 5000\nwait 1\nframe 16\nwait 30\n", true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder folder;
    LiveGame live(folder, fixedStart);
    live.send(c.before);
    const Json before = live.dump();
    live.send(c.gap);
    const Json after = live.dump();
    EXPECT_EQ(after["inMenu"].get<bool>(), c.paused);
    EXPECT_EQ(after["gameOver"], before["gameOver"]);
    EXPECT_EQ(after["menuPage"], c.menuPage);
    EXPECT_EQ(after["menuSelection"], c.menuSelection);
    EXPECT_EQ(after["well"], before["well"]);
    EXPECT_EQ(after["piece"]["shape"], before["piece"]["shape"]) << "the same piece is falling";
    // y grows downwards, so this is how far the piece fell across the gap.
    const double fell = after["piece"]["y"].get<double>() - before["piece"]["y"].get<double>();
    if (c.paused) {
      EXPECT_LE(fell, 2.0) << "at most the ticks of the frame before the gap ran in play";
      // 90 / 13 is 6 in whole numbers, the ticks owed for the shortest gap; longer gaps pass it
      // easily.
      EXPECT_GE(after["ticks"].get<int>() - before["ticks"].get<int>(), 90 / 13) << "the time owed ran in the pause";
    } else {
      EXPECT_GT(fell, 20.0) << "the stall was caught up in play";
    }
    // Only games that were in play before the gap are resumed. The main menu case also ends on
    // page 0 with the menu open, and is kept out by its state before the gap.
    if (c.paused && c.menuPage == 0 && before["inMenu"] == false) {
      live.send("key press ESCAPE\nwait 200\n");
      const Json resumed = live.dump();
      EXPECT_FALSE(resumed["inMenu"].get<bool>()) << "Escape resumes the game";
      EXPECT_GT(resumed["piece"]["y"].get<double>(), after["piece"]["y"].get<double>());
    }
  }
}

TEST(Play, InactiveTenSecondsThenCatchUp) {
  GameFolder folder;
  LiveGame live(folder, fixedStart);
  // "wait 0" lets the game handle the deactivation without time passing, so this dump is the
  // baseline for everything below.
  live.send("wait 100\nkey press RETURN\nwait 100\nactivate off\nwait 0\n");
  const Json off = live.dump();
  EXPECT_FALSE(off["appActive"].get<bool>());
  live.send("wait 10000\n");
  const Json still = live.dump();
  EXPECT_EQ(still["ticks"], off["ticks"]) << "no tick while inactive";
  EXPECT_EQ(still["frames"], off["frames"]);
  EXPECT_GE(still["now"].get<int>() - off["now"].get<int>(), 10000);
  live.send("activate on\nwait 1\n");
  const Json on = live.dump();
  // lastTickTime moves on by 13 ms a tick, so its advance gives the number of ticks that must have
  // run. 10000 / 13 is 769, and all of them run within the single frame counted below.
  const int owed = (on["lastTickTime"].get<int>() - off["lastTickTime"].get<int>()) / 13;
  EXPECT_EQ(on["ticks"].get<int>() - off["ticks"].get<int>(), owed);
  EXPECT_GE(owed, 769);
  EXPECT_EQ(on["frames"].get<int>(), off["frames"].get<int>() + 1);
  EXPECT_EQ(on["loadingStepCount"].get<int>(), off["loadingStepCount"].get<int>() + 39)
      << "the lost surfaces were restored and every picture loaded again";
}

}  // namespace
