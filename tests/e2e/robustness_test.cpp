/*
 * Checks game-script and the game under bad or random input: faulty scripts, a failed start-up,
 * extreme clock values and long random play. The fixed cases run a whole script with runGame and
 * look at exit code, errors and log. The random test feeds a LiveGame command by command, because
 * it has to look at the state before any key or click that could choose Exit. Its sequence depends
 * on the seed and on those dumps.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tests/support/game_script.h"

using namespace testsupport;

namespace {

TEST(Script, ErrorsEndWithStatusTwoAndTheLine) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"wait 10\njump 3\n", "line 2"},
      {"wait ten\n", "line 1"},
      {"# comment\n\nkey press HOME\n", "line 3"},
      {"wait 10\ntime 5\n", "line 2"},
      {"mouse 1\n", "line 1"},
      {"wait 10\ndump /dev/full\n", "line 2: cannot write /dev/full: No space left on device"},
      {"wait 10\nshot /no/such/folder/x.png\n", "line 2"},
  };
  for (const Case& c : cases) {
    GameFolder folder;
    const GameRun result = runGame(folder, c.script);
    EXPECT_EQ(result.exitCode, 2) << c.script;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.script << " -> " << result.errors;
  }
}

TEST(Script, StartUpFailureShowsOneBoxAndEnds) {
  GameFolder folder;
  const GameRun result = runGame(folder, "wait 100\n", {"GAME_SCRIPT_FAIL=SetDisplayMode"});
  EXPECT_EQ(result.exitCode, 0);
  // One box in all, and the next check shows that it is the one naming the failed call.
  EXPECT_EQ(countLines(result.log, "box"), 1);
  EXPECT_EQ(countLines(result.log, "box \"\" \"SetDisplayMode FAILED\""), 1);
  EXPECT_EQ(countLines(result.log, "exit 0"), 1);
}

TEST(Script, TimeAndLocalTimeSetTheClocks) {
  GameFolder folder;
  // 4000000000 is beyond a signed 32-bit integer but fits an unsigned one, which is why the dump
  // is read as long long. Frames of 20 ms make 300 / 20 = 15 frames, and the upper bound on the
  // clock allows one frame more.
  const GameRun result = runGame(folder,
                                 "time 4000000000\nlocaltime 2010-06-07 08:09:10\nframe 20\nwait 300\ndump s.json\n");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  const Json s = folder.readJson("s.json");
  EXPECT_GE(s["now"].get<long long>(), 4000000300LL);
  EXPECT_LE(s["now"].get<long long>(), 4000000320LL);
  EXPECT_EQ(s["frames"].get<int>(), 15);
}

// Any sequence of keys, clicks, moves, activations and waits plays without a crash; in the
// sanitizer build this run is checked for memory and undefined-behaviour faults too. The
// player never chooses Exit, so every sequence plays to its end.
class RandomSequence : public ::testing::TestWithParam<unsigned> {};

// Would Return or a click now choose Exit? The queued messages are handled first.
bool exitWouldBeChosen(LiveGame& live, bool click, int mouseX, int mouseY) {
  live.send("wait 0\n");
  const Json state = live.dump();
  if (!state["inMenu"].get<bool>() || state["menuPage"] != 0) return false;
  // Item 3 of the main page is Exit. A click counts as dangerous here even if the mouse is
  // elsewhere, which costs at most one skipped click.
  if (state["menuSelection"] == 3) return true;
  return click && mouseX >= 353 && mouseX <= 471 && mouseY >= 345 && mouseY <= 410;
}

TEST_P(RandomSequence, NeverCrashes) {
  // The first five are the only keys that "key down" and "key up" draw from, so their order
  // matters. F12 must stay out of the list, since it quits the game.
  static const char* const keys[] = {"LEFT", "RIGHT", "UP",     "DOWN",  "SPACE", "RETURN", "ESCAPE", "BACK", "F5",
                                     "F6",   "COMMA", "PERIOD", "MINUS", "A",     "Z",      "5",      "0",    "KP3"};
  std::mt19937 random(GetParam());
  GameFolder folder;
  LiveGame live(folder, "localtime 2003-04-05 06:07:08\n");
  int mouseX = 0, mouseY = 0;
  uint32_t virtualTime = 0;
  for (int i = 0; i < 8000; ++i) {
    std::ostringstream command;
    switch (random() % 12) {
      case 0:
      case 1:
      case 2: {
        const char* key = keys[random() % std::size(keys)];
        // UP instead of RETURN moves the highlight off Exit and keeps the sequence going.
        if (std::string(key) == "RETURN" && exitWouldBeChosen(live, false, mouseX, mouseY)) key = "UP";
        command << "key press " << key << "\n";
        break;
      }
      // Presses and releases are drawn independently, so keys may stay held for long or be
      // released without a press.
      case 3: command << "key down " << keys[random() % 5] << "\n"; break;
      case 4: command << "key up " << keys[random() % 5] << "\n"; break;
      case 5: {
        const char* key = keys[random() % std::size(keys)];
        if (std::string(key) == "RETURN" && exitWouldBeChosen(live, false, mouseX, mouseY)) key = "UP";
        command << "key repeat " << key << "\n";
        break;
      }
      case 6:
        // Ranges from -50 to 849 and from -50 to 649, so negative positions occur too.
        mouseX = static_cast<int>(random() % 900) - 50;
        mouseY = static_cast<int>(random() % 700) - 50;
        command << "mouse " << mouseX << " " << mouseY << "\n";
        break;
      case 7: {
        const bool left = random() % 2;
        // A right click is sent without asking, which also saves the dump. A left click that could
        // hit Exit is dropped, and an empty command is sent.
        if (!left || !exitWouldBeChosen(live, true, mouseX, mouseY))
          command << "click " << (left ? "left" : "right") << "\n";
        break;
      }
      case 8:
        // Runs about once in 480 steps, so a sequence has some 17 absences.
        if (random() % 40 == 0) {
          const uint32_t away = random() % 3000;
          command << "activate off\nwait " << away << "\nactivate on\n";
          virtualTime += away;
        }
        break;
      default: {
        const uint32_t wait = random() % 200;
        command << "wait " << wait << "\n";
        virtualTime += wait;
        break;
      }
    }
    live.send(command.str());
  }
  const Json end = live.dump();
  // The sum holds only the waits asked for; whole frames may carry the clock past it, never short
  // of it.
  EXPECT_GE(end["now"].get<uint32_t>(), virtualTime) << "the whole sequence was played";
  const GameRun result = live.finish();
  EXPECT_EQ(result.exitCode, 0) << result.errors.substr(0, 2000);
  // The game must still be running when finish drops it; any exit line means that it ended on its
  // own.
  EXPECT_EQ(countLines(result.log, "] exit "), 0);
}

// Each seed is a test of its own, so a failure names the seed that repeats it.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomSequence, ::testing::Values(1u, 2u, 3u, 20261218u));

}  // namespace
