// game-script's shot: whole games in a copy of the staged game folder, their screens written as
// PNG files. The pictures are for looking at; the test holds them to being complete 800 x 600
// PNG files of different screens, and to a failed write being a script error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/game_script.h"

namespace {

namespace fs = std::filesystem;

using testsupport::readFile;

uint32_t bigEndian(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

class ShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Where the shots are kept for looking at (the folder itself goes at the end).
    if (const char* keep = std::getenv("QUORIX_SHOT_DIR")) keep_ = keep;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!keep_.empty()) {
      fs::create_directories(keep_, ignored);
      for (const auto& entry : fs::directory_iterator(folder_.path(), ignored))
        if (entry.path().extension() == ".png")
          fs::copy_file(entry.path(), keep_ / entry.path().filename(), fs::copy_options::overwrite_existing, ignored);
    }
  }
  bool hasArtwork() const { return folder_.exists("data/Blocks.bmp"); }
  // Start-up needs the web-entrance program beside the data.
  bool canStart() const { return folder_.exists("data/PalvexWebEntrance"); }

  int run(const std::string& script) {
    const testsupport::GameRun run = testsupport::runGame(folder_, script);
    errors_ = run.errors;
    return run.exitCode;
  }

  testsupport::GameFolder folder_;
  fs::path keep_;
  std::string errors_;  // of the last run
};

TEST_F(ShotTest, MenuPlayPauseAndHighScoreScreensAreWrittenAsPictures) {
  if (!hasArtwork()) GTEST_SKIP() << "the staged game folder has no artwork (build the assets target)";
  const int status = run(
      "localtime 2000-01-01 21:47:00\n"
      "mouse 700 580\n"
      "wait 1000\n"
      "shot menu.png\n"
      "key press DOWN\n"  // the mouse moved off the items: the keys pick New game
      "key press RETURN\n"
      "wait 500\n"
      "key down LEFT\n"
      "wait 400\n"
      "key up LEFT\n"
      "key press UP\n"
      "wait 6000\n"
      "shot playing.png\n"
      "key press ESCAPE\n"
      "wait 100\n"
      "shot paused.png\n"
      "key press DOWN\n"
      "key press DOWN\n"
      "key press RETURN\n"
      "wait 100\n"
      "shot highscores.png\n");
  ASSERT_EQ(status, 0) << errors_;
  std::vector<std::string> pictures;
  for (const char* name : {"menu.png", "playing.png", "paused.png", "highscores.png"}) {
    const std::string png = readFile(folder_.path() / name);
    ASSERT_GT(png.size(), 33u) << name;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << name;
    EXPECT_EQ(bigEndian(png, 16), 800u) << name;
    EXPECT_EQ(bigEndian(png, 20), 600u) << name;
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << name;
    for (const std::string& earlier : pictures) EXPECT_NE(png, earlier) << name << " shows a screen of its own";
    pictures.push_back(png);
  }
}

TEST_F(ShotTest, SameScriptSameScreen) {
  if (!canStart()) GTEST_SKIP() << "the staged game folder cannot start (build the webentrance target)";
  const std::string script = "wait 300\nshot a.png\n";
  ASSERT_EQ(run(script), 0);
  const std::string first = readFile(folder_.path() / "a.png");
  ASSERT_EQ(run(script), 0);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(readFile(folder_.path() / "a.png"), first);
}

TEST_F(ShotTest, ShotThatCannotBeWrittenIsAScriptError) {
  if (!canStart()) GTEST_SKIP() << "the staged game folder cannot start (build the webentrance target)";
  EXPECT_EQ(run("wait 100\nshot no/such/folder/x.png\n"), 2);
  EXPECT_NE(errors_.find("line 2"), std::string::npos) << errors_;
}

}  // namespace
