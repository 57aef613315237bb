/*
 * Drives the menus through game-script as a player would, by keys and by mouse, and checks where
 * each step leads. A test makes its own game folder, sends commands and compares the dumped state,
 * or the log once the game has ended. The steps of a test build on each other: selection, page,
 * difficulty and track carry over from one send to the next, so a step cannot be moved or dropped
 * alone. The waits after input give the game virtual time to handle it before the dump.
 */
#include <gtest/gtest.h>

#include "tests/support/game_script.h"

using namespace testsupport;

namespace {

// Sets the game's local clock to the same moment in every run, whatever the real date.
const char* const fixedStart = "localtime 2001-02-03 04:05:06\n";

// The tick counter at which the log says the program ended.
int exitTick(const std::string& log) {
  // Finds the last exit line and reads the number in the bracket before it: "[3120] exit 0" gives
  // 3120, as stoi stops at the "]". A log without an exit gives -1.
  const auto exitAt = log.rfind("] exit ");
  if (exitAt == std::string::npos) return -1;
  return std::stoi(log.substr(log.rfind('[', exitAt) + 1));
}

TEST(Menus, EveryPageByKeys) {
  GameFolder folder;
  LiveGame live(folder, fixedStart);
  live.send("wait 50\n");
  Json s = live.dump();
  EXPECT_TRUE(s["inMenu"].get<bool>());
  EXPECT_TRUE(s["gameOver"].get<bool>());
  EXPECT_EQ(s["menuSelection"], 0);
  EXPECT_TRUE(s["mouseActive"].get<bool>());

  // Options: Show FPS off, Difficulty up, Escape back with the selection kept.
  live.send("key press DOWN\nkey press RETURN\nwait 20\n");
  s = live.dump();
  ASSERT_EQ(s["menuPage"], 2);
  EXPECT_EQ(s["menuItemCount"], 4);
  // The page opens on item 0, Difficulty. DOWN and RETURN switch item 1, Show FPS; UP and RETURN
  // then go back and raise the difficulty to 2.
  live.send("key press DOWN\nkey press RETURN\nkey press UP\nkey press RETURN\nwait 20\n");
  s = live.dump();
  EXPECT_FALSE(s["showFps"].get<bool>());
  EXPECT_EQ(s["difficulty"], 2);
  // UP from item 0 wraps to item 3. Escape keeps that number on the main page, where 3 is Exit, so
  // the next UP lands on 2, the high scores.
  live.send("key press UP\nkey press ESCAPE\nwait 20\n");
  s = live.dump();
  EXPECT_EQ(s["menuPage"], 0);
  EXPECT_EQ(s["menuSelection"], 3);

  // High scores: local table, Type toggles, F5/F6 choose, Difficulty cycles, Return.
  live.send("key press UP\nkey press RETURN\nwait 20\n");
  s = live.dump();
  ASSERT_EQ(s["menuPage"], 1);
  EXPECT_EQ(s["shownDifficulty"], 2);
  EXPECT_TRUE(s["showLocalScores"].get<bool>());
  live.send("key press DOWN\nkey press RETURN\nwait 20\n");
  EXPECT_FALSE(live.dump()["showLocalScores"].get<bool>());
  live.send("key press F5\nwait 20\n");
  EXPECT_TRUE(live.dump()["showLocalScores"].get<bool>());
  // F6 picks the other table, UP goes from Type back to Difficulty, and three presses take it from
  // 2 through 3 and 4 round to 0. The choice made on this page also sets the difficulty of the
  // next game.
  live.send("key press F6\nkey press UP\nkey press RETURN\nkey press RETURN\nkey press RETURN\nwait 20\n");
  s = live.dump();
  EXPECT_FALSE(s["showLocalScores"].get<bool>());
  EXPECT_EQ(s["shownDifficulty"], 0) << "hard, super hard, mega hard, easy";
  EXPECT_EQ(s["difficulty"], 0);
  // UP wraps to the page's last item, Return. Unlike Escape, it puts the selection back to 0, so
  // the next RETURN starts a new game.
  live.send("key press UP\nkey press RETURN\nwait 20\n");
  s = live.dump();
  EXPECT_EQ(s["menuPage"], 0);
  EXPECT_EQ(s["menuSelection"], 0);

  // New game at the chosen difficulty.
  live.send("key press RETURN\nwait 20\n");
  s = live.dump();
  EXPECT_FALSE(s["inMenu"].get<bool>());
  EXPECT_EQ(s["playedDifficulty"], 0);
  EXPECT_EQ(s["performanceDivisor"], 150);
  EXPECT_FALSE(s["mouseActive"].get<bool>());
  const GameRun result = live.finish();
  EXPECT_EQ(result.exitCode, 0);
  // The keys above move the selection eight times, three times DOWN and five times UP, which is
  // the lower bound for menu1.
  EXPECT_GE(countLines(result.log, "sound data\\menu1.wav"), 8);
  EXPECT_GE(countLines(result.log, "sound data\\menu2.wav"), 9);
}

TEST(Menus, EveryPageByMouse) {
  GameFolder folder;
  LiveGame live(folder, fixedStart);
  live.send("wait 50\nmouse 100 100\nwait 20\n");
  Json s = live.dump();
  EXPECT_EQ(s["menuSelection"], -1) << "motion over nothing drops the highlight";
  EXPECT_GT(s["activeParticles"].get<int>(), 0) << "and leaves sparks";
  live.send("mouse 555 264\nwait 20\n");
  EXPECT_EQ(live.dump()["menuSelection"], 0);
  // x = 514 lies in both item 0 and item 1, while 555 above hits item 0 alone.
  live.send("mouse 514 264\nwait 20\n");
  EXPECT_EQ(live.dump()["menuSelection"], 1) << "later items win on overlapping edges";
  live.send("click left\nwait 20\n");
  s = live.dump();
  ASSERT_EQ(s["menuPage"], 2);
  // The wait between motion and click lets the highlight reach the item before the button goes
  // down.
  live.send("mouse 400 260\nwait 20\nclick left\nwait 20\n");  // Show FPS
  EXPECT_FALSE(live.dump()["showFps"].get<bool>());
  live.send("mouse 450 530\nwait 20\nclick left\nwait 20\n");  // Return
  s = live.dump();
  EXPECT_EQ(s["menuPage"], 0);
  live.send("mouse 400 330\nwait 20\nclick left\nwait 20\n");  // Highscores
  EXPECT_EQ(live.dump()["menuPage"], 1);
  live.send("mouse 380 260\nwait 20\nclick left\nwait 20\n");  // Type
  EXPECT_FALSE(live.dump()["showLocalScores"].get<bool>());
  // On a subpage the right button leads back to the main page; in a game, further down, it opens
  // and closes the pause menu.
  live.send("click right\nwait 20\n");
  EXPECT_EQ(live.dump()["menuPage"], 0);
  live.send("mouse 400 230\nwait 20\nclick left\nwait 20\n");  // New game
  s = live.dump();
  EXPECT_FALSE(s["inMenu"].get<bool>());
  live.send("click right\nwait 20\n");
  EXPECT_TRUE(live.dump()["inMenu"].get<bool>()) << "the right button pauses";
  live.send("click right\nwait 20\n");
  EXPECT_FALSE(live.dump()["inMenu"].get<bool>()) << "and resumes";
  // Right after closing the menu the mouse is untouched: a click on a button does nothing...
  live.send("mouse 650 540\nwait 20\n");
  s = live.dump();
  EXPECT_EQ(s["musicButton"], 1) << "...until it moves; then the previous-track button is under it";
  // The music is still on track 0, so one step back wraps to 9.
  live.send("click left\nwait 20\n");
  EXPECT_EQ(live.dump()["currentTrack"], 9);
  // Idle for 500 ticks: the cursor goes away.
  live.send("wait 6600\n");
  s = live.dump();
  EXPECT_FALSE(s["mouseActive"].get<bool>());
  EXPECT_EQ(s["musicButton"], 0);
}

TEST(Menus, MusicKeysStepThroughTheTracks) {
  GameFolder folder;
  LiveGame live(folder, fixedStart);
  live.send("wait 50\nkey press PERIOD\nwait 20\n");
  EXPECT_EQ(live.dump()["currentTrack"], 1);
  live.send("key press COMMA\nkey press COMMA\nwait 20\n");
  EXPECT_EQ(live.dump()["currentTrack"], 9) << "from 0 back to 9";
  live.send("key press PERIOD\nwait 20\n");
  EXPECT_EQ(live.dump()["currentTrack"], 0) << "from 9 on to 0";
  // Digit n plays track n - 1. The 0 and the keypad 7 come after the 5, so if either did anything
  // the track would no longer be 4.
  live.send("key press 5\nkey press 0\nkey press KP7\nwait 20\n");
  EXPECT_EQ(live.dump()["currentTrack"], 4) << "digit 5 plays track 4; 0 and the keypad do nothing";
  const GameRun result = live.finish();
  EXPECT_EQ(countLines(result.log, "midi data\\music4.mid"), 1);
  EXPECT_EQ(countLines(result.log, "midi data\\music9.mid"), 1);
}

TEST(Menus, ExitItemQuitsAfterTheFarewell) {
  GameFolder folder;
  // UP from item 0 wraps to Exit. The wait of 5000 ms outlasts the farewell, so the program is
  // gone before the dump is reached.
  const GameRun result = runGame(folder, "wait 50\nkey press UP\nkey press RETURN\nwait 5000\ndump never.json\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(countLines(result.log, "exit 0"), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "never.json")) << "the game ended before the script";
  // The farewell lasts three seconds: the exit comes after it.
  const auto exitAt = result.log.rfind("] exit 0");
  const auto open = result.log.rfind('[', exitAt);
  EXPECT_GE(std::stoi(result.log.substr(open + 1)), 3000);
}

TEST(Menus, SystemCloseEndsWithoutTheFarewell) {
  GameFolder folder;
  const GameRun result = runGame(folder, "wait 50\nclose\nwait 100\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(countLines(result.log, "exit 0"), 1);
  // exitTick's -1 for a missing exit would pass this too; the count above is what proves that
  // there was one.
  EXPECT_LT(exitTick(result.log), 200) << "no farewell pause";
}

}  // namespace
