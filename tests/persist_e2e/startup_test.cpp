// The start-up check in a real game folder: the converter and the web-entrance program really
// run, and whatever they leave behind must not stop or damage the game.
#include <gtest/gtest.h>

#include "tests/support/game_script.h"

using namespace testsupport;

namespace {

// The order matters: the tests expect the conversion commands in this order and use the first two
// entries as the pictures that must stay unchanged.
const char* const bitmaps[] = {"data/titlenew.bmp", "data/resurs.bmp", "data/thank.bmp"};

// A copy whose pictures the first start has already converted.
class ConvertedFolder : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so no test runs on a half-converted
  // folder.
  void SetUp() override {
    const GameRun first = runGame(copy, "wait 16\n");
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    for (const char* bitmap : bitmaps) ASSERT_TRUE(copy.exists(bitmap)) << bitmap << "\n" << first.log;
  }
  GameFolder copy;
};

TEST_F(ConvertedFolder, OneMissingPictureConvertsAllThreeInOrder) {
  // Kept from before the run, because all three conversions are issued again though one picture is
  // missing; the two existing files must still have the same bytes afterwards.
  const Bytes title = copy.read(bitmaps[0]), background = copy.read(bitmaps[1]);
  copy.remove("data/thank.bmp");
  const GameRun run = runGame(copy, "wait 100\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<std::string> commands = run.lines("command ");
  // Must be fatal, since the lines below index entries 0 to 3.
  ASSERT_EQ(commands.size(), 4u) << run.log;
  EXPECT_NE(commands[0].find("command data/conv -bmp data/titlenew.jpg data/titlenew.bmp"), std::string::npos);
  EXPECT_NE(commands[1].find("command data/conv -bmp data/resurs.jpg data/resurs.bmp"), std::string::npos);
  EXPECT_NE(commands[2].find("command data/conv -bmp data/thank.jpg data/thank.bmp"), std::string::npos);
  EXPECT_NE(commands[3].find("command data/PalvexWebEntrance 215 \"Quorix_is1\""), std::string::npos);
  EXPECT_TRUE(copy.exists("data/thank.bmp"));
  EXPECT_EQ(copy.read(bitmaps[0]), title);
  EXPECT_EQ(copy.read(bitmaps[1]), background);
  EXPECT_FALSE(run.has("box")) << run.log;
}

TEST_F(ConvertedFolder, AConversionThatCannotWorkLeavesTheGameRunning) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each gets the folder
    // to damage as its argument.
    void (*damage)(const GameFolder&);
    // When false, the test leaves open whether the bitmap appears: a cut-off JPEG may still give a
    // picture.
    bool pictureStaysMissing;
  };
  const Case cases[] = {
      {"no converter", [](const GameFolder& c) { c.remove("data/conv"); }, true},
      {"a JPEG that is not one",
       [](const GameFolder& c) { c.write("data/thank.jpg", bytesOf("thank you for playing\n")); }, true},
      {"a JPEG cut off in the middle",
       [](const GameFolder& c) {
         Bytes jpeg = c.read("data/thank.jpg");
         jpeg.resize(jpeg.size() / 2);
         c.write("data/thank.jpg", jpeg);
       },
       false},
      {"a JPEG cut off after its header",
       [](const GameFolder& c) {
         Bytes jpeg = c.read("data/thank.jpg");
         jpeg.resize(200);
         c.write("data/thank.jpg", jpeg);
       },
       false},
  };
  const Bytes title = copy.read(bitmaps[0]), background = copy.read(bitmaps[1]);
  // All cases share one folder, so the good JPEG and converter are kept here and put back before
  // the next damage is done.
  const Bytes jpeg = copy.read("data/thank.jpg"), converter = copy.read("data/conv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    copy.write("data/thank.jpg", jpeg);
    if (!copy.exists("data/conv")) {
      copy.write("data/conv", converter);
      // The rewritten file has to be runnable again, or the later cases would merely repeat the
      // one without a converter.
      std::filesystem::permissions(copy.game("data/conv"), std::filesystem::perms::owner_all);
    }
    // A missing bitmap is what sets off the conversion, so it has to go before each run.
    copy.remove("data/thank.bmp");
    c.damage(copy);
    // Read after the damage, to show that the run leaves even a broken JPEG as it found it.
    const Bytes jpegGiven = copy.read("data/thank.jpg");

    const GameRun run = runGame(copy, "wait 100\ndump ../state.json\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Counts the commands issued, not those that worked, so it is three even with the converter
    // gone.
    EXPECT_EQ(run.lines("command data/conv").size(), 3u) << run.log;
    EXPECT_TRUE(copy.dump("state.json")["inMenu"]) << "the game started";
    EXPECT_EQ(copy.read(bitmaps[0]), title) << "an existing picture is not damaged";
    EXPECT_EQ(copy.read(bitmaps[1]), background);
    EXPECT_EQ(copy.read("data/thank.jpg"), jpegGiven);
    if (c.pictureStaysMissing) {
      EXPECT_FALSE(copy.exists("data/thank.bmp"));
      EXPECT_TRUE(run.has("box \"\" \"data\\thank.bmp\"")) << "the loader names the missing picture\n" << run.log;
    }
  }
}

TEST(StartupCheck, WithoutTheWebEntranceProgramTheGameEndsWithItsMessage) {
  GameFolder copy;
  copy.remove("data/PalvexWebEntrance");
  // Taken before the run to show that this early end rewrites neither the settings nor the local
  // data file.
  const Bytes settings = copy.read("config.ini"), local = copy.read("data/local.dat");
  const GameRun run = runGame(copy, "wait 1000\ndump ../state.json\n");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.lines("box ").size(), 1u) << run.log;
  EXPECT_TRUE(run.has("box \"\" \"Error reading file !\"")) << run.log;
  EXPECT_TRUE(run.has("exit 0")) << run.log;
  EXPECT_FALSE(run.has("command data/PalvexWebEntrance")) << run.log;
  // The script would write its dump beside the game folder, so the missing file shows that the
  // dump was never reached.
  EXPECT_FALSE(std::filesystem::exists(copy.beside("state.json"))) << "no script command ran after start-up";
  EXPECT_EQ(copy.read("config.ini"), settings);
  EXPECT_EQ(copy.read("data/local.dat"), local);
}

}  // namespace
