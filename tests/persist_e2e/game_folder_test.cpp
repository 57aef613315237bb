// The game folder as the build stages it: the first settings and high-score files, and the
// first start, which makes the full-screen pictures from their JPEG files.
#include <algorithm>
#include <cctype>

#include "persist/settings.h"
#include "tables.h"
#include "tests/support/game_script.h"

using namespace testsupport;

namespace {

// In the order of the conversions: the first-start test matches entry i with the i-th logged
// command.
const char* const pictures[] = {"titlenew", "resurs", "thank"};

TEST(FirstGameFolder, HoldsTheDefaultSettingsAndBlankLocalTables) {
  GameFolder copy;
  // The expected bytes come from the program's own default record, so a changed default makes this
  // test fail until the staged file follows.
  const SettingsBytes defaults = settingsBytes(defaultSettingsRecord());
  EXPECT_EQ(copy.read("config.ini"), Bytes(defaults.begin(), defaults.end()));
  EXPECT_EQ(copy.read("data/local.dat"), storedFile(blankSet()));
}

TEST(FirstGameFolder, HoldsABelievableInternetTable) {
  GameFolder copy;
  const Bytes file = copy.read("data/global.dat");
  // Stops the test on a wrong size, because the lines below index into the file and decode it.
  ASSERT_EQ(file.size(), scoreFileSize);
  EXPECT_EQ(file[scoreCheckByte], scoreFileCheck(file)) << "a table an updater would accept";
  const Tables set = decodedFile(file);
  for (int d = 0; d < 5; ++d) {
    SCOPED_TRACE("difficulty " + std::to_string(d));
    for (int r = 0; r < 10; ++r) {
      const HighScoreEntry& e = set[d].entries[r];
      // The length is bounded because a name may fill all 16 bytes without a closing zero.
      const size_t length = strnlen(e.name, 16);
      EXPECT_GE(length, 1u);
      EXPECT_LE(length, 12u) << "no longer than a player can type";
      EXPECT_TRUE(std::all_of(e.name, e.name + length, [](char c) {
        return c == ' ' || std::isupper(c) || std::isdigit(c);
      })) << e.name;
      // Everything behind the name must be zero: for a name of 4 letters, bytes 4 to 15.
      EXPECT_TRUE(std::all_of(e.name + length, e.name + 16, [](char c) { return c == 0; }));
      EXPECT_GT(e.score, 0);
      EXPECT_EQ(e.score % 5, 0) << "every kind of points comes in fives";
      if (r > 0) {
        // Strictly less, so two equal scores within one table fail as well.
        EXPECT_LT(e.score, set[d].entries[r - 1].score) << "best first";
      }
    }
    if (d > 0) {
      EXPECT_LT(set[d].entries[0].score, set[d - 1].entries[0].score) << "harder, lower";
    }
  }
}

TEST(FirstGameFolder, TheFirstStartConvertsThePicturesAndShowsTheFiles) {
  GameFolder copy;
  // Read before the run, so the comparison at the end is with the table as staged.
  const Bytes internet = copy.read("data/global.dat");
  const GameRun first = runGame(copy, "wait 100\ndump ../first.json\n");
  ASSERT_EQ(first.exitCode, 0) << first.errors;
  const std::vector<std::string> conversions = first.lines("command data/conv");
  // An assertion rather than an expectation, since the loop below indexes three entries.
  ASSERT_EQ(conversions.size(), 3u) << first.log;
  for (int i = 0; i < 3; ++i) {
    const std::string p = pictures[i];
    EXPECT_NE(conversions[i].find("command data/conv -bmp data/" + p + ".jpg data/" + p + ".bmp"), std::string::npos)
        << conversions[i];
    EXPECT_TRUE(copy.exists("data/" + p + ".bmp"));
  }
  EXPECT_FALSE(first.has("box")) << first.log;

  const Json state = copy.dump("first.json");
  // These four values are the ones the staged config.ini holds, here seen after the game has
  // loaded them.
  EXPECT_EQ(state["difficulty"], 1);
  EXPECT_EQ(state["currentTrack"], 0);
  EXPECT_EQ(state["musicSource"], 1);
  EXPECT_EQ(state["showFps"], true);
  expectShown(state["localScores"], blankSet(), "local");
  expectShown(state["internetScores"], decodedFile(internet), "internet");

  // Runs in the same copy, where the .bmp files now exist, so no conversion may be logged. The
  // web-entrance command still has to appear.
  const GameRun second = runGame(copy, "wait 100\n");
  EXPECT_FALSE(second.has("command data/conv")) << second.log;
  EXPECT_TRUE(second.has("command data/PalvexWebEntrance 215 \"Quorix_is1\"")) << second.log;
}

}  // namespace
