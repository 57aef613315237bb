#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "game_runner.h"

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
  };
  for (const Case& c : cases) {
    GameFolder folder;
    const RunResult result = runScript(folder, c.script);
    EXPECT_EQ(result.exitCode, 2) << c.script;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.script << " -> " << result.errors;
  }
}

TEST(Script, StartUpFailureShowsOneBoxAndEnds) {
  GameFolder folder;
  const RunResult result = runScript(folder, "wait 100\n", "GAME_SCRIPT_FAIL=SetDisplayMode");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(countLines(result.log, "box"), 1);
  EXPECT_EQ(countLines(result.log, "box \"\" \"SetDisplayMode FAILED\""), 1);
  EXPECT_EQ(countLines(result.log, "exit 0"), 1);
}

TEST(Script, TimeAndLocalTimeSetTheClocks) {
  GameFolder folder;
  const RunResult result = runScript(folder, "time 4000000000\nlocaltime 2010-06-07 08:09:10\nframe 20\nwait 300\ndump s.json\n");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  const Json s = folder.readJson("s.json");
  EXPECT_GE(s["now"].get<long long>(), 4000000300LL);
  EXPECT_LE(s["now"].get<long long>(), 4000000320LL);
  EXPECT_EQ(s["frames"].get<int>(), 15);
}

// Any sequence of keys, clicks, moves, activations and waits plays without a crash; in the
// sanitizer build this run is checked for memory and undefined-behaviour faults too.
class RandomSequence : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomSequence, NeverCrashes) {
  static const char* const keys[] = {"LEFT", "RIGHT", "UP",    "DOWN", "SPACE", "RETURN", "ESCAPE", "BACK",
                                     "F5",   "F6",    "COMMA", "PERIOD", "MINUS", "A",    "Z",      "5",
                                     "0",    "KP3"};
  std::mt19937 random(GetParam());
  std::ostringstream script;
  script << "localtime 2003-04-05 06:07:08\n";
  for (int i = 0; i < 20000; ++i) {
    switch (random() % 12) {
      case 0:
      case 1:
      case 2: script << "key press " << keys[random() % std::size(keys)] << "\n"; break;
      case 3: script << "key down " << keys[random() % 5] << "\n"; break;
      case 4: script << "key up " << keys[random() % 5] << "\n"; break;
      case 5: script << "key repeat " << keys[random() % std::size(keys)] << "\n"; break;
      case 6: script << "mouse " << static_cast<int>(random() % 900) - 50 << " " << static_cast<int>(random() % 700) - 50 << "\n"; break;
      case 7: script << "click " << (random() % 2 ? "left" : "right") << "\n"; break;
      case 8:
        if (random() % 40 == 0) script << "activate off\nwait " << random() % 3000 << "\nactivate on\n";
        break;
      default: script << "wait " << random() % 200 << "\n"; break;
    }
  }
  script << "dump end.json\n";
  GameFolder folder;
  const RunResult result = runScript(folder, script.str());
  EXPECT_EQ(result.exitCode, 0) << result.errors.substr(0, 2000);
  // Either the script ran to its end or the random keys found the Exit item.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "end.json") || countLines(result.log, "exit 0") == 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSequence, ::testing::Values(1u, 2u, 3u, 20261218u, 77u, 4242u));

}  // namespace
