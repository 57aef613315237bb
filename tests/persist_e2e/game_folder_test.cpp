// The game folder as the build stages it: the first settings and high-score files, and the
// first start, which makes the full-screen pictures from their JPEG files.
#include "persist/settings.h"
#include "tables.h"
#include "tests/support/game_script.h"

using namespace testsupport;

namespace {

// In the order of the conversions: the first-start test matches entry i with the i-th logged
// command.
const char* const pictures[] = {"titlenew", "resurs", "thank"};

// Both tables ship blank (every name a single blank, every score 0): the Internet table names
// real players only once inet has brought it up to date.
TEST(FirstGameFolder, HoldsTheDefaultSettingsAndBlankTables) {
  GameFolder copy;
  const SettingsBytes defaults = settingsBytes(defaultSettingsRecord());
  EXPECT_EQ(copy.read("config.ini"), Bytes(defaults.begin(), defaults.end()));
  EXPECT_EQ(copy.read("data/local.dat"), storedFile(blankSet()));
  EXPECT_EQ(copy.read("data/global.dat"), storedFile(blankSet()));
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
