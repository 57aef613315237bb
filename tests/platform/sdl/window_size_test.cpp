// The window kept between runs: what a file gives back, damaged or not, and how it is fitted onto
// the screens there are.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sdl/controls.h"
#include "platform/sdl/window_size.h"

namespace {

using sdl::WindowSize;

// Gives each test an empty folder of its own and a file name inside it. The file itself is not
// created, so a test that needs one calls write() first, and one that does not is testing the
// missing file.
class WindowSizeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("quorix-window-size-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "window.ini").string();
  }
  // Runs after a failed ASSERT too, so files and FIFOs left by a broken test go with the folder.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // reader opens it. Binary mode keeps CR LF and odd bytes as given.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(WindowSizeFile, ReadsWhatIsUsableAndNamesTheRest) {
  // The default place, expected wherever the file's values are refused: one bad side discards the
  // good one too, so width=100 with height=700 does not keep the 700.
  const sdl::WindowPlace unplaced{};
  const struct {
    const char* what;
    // A std::string rather than a char pointer, because the binary row starts with a zero byte and
    // needs an explicit length.
    std::string text;
    sdl::WindowPlace expected;
    // A problem does not always mean the default: the row with [other] reports that section and
    // still takes 900 x 500 from [window].
    const char* problem;  // part of the one line said, or "" for none
  } cases[] = {
      {"as written", "[window]\nwidth=1280\nheight=720\n", {{1280, 720}}, ""},
      {"with its place, maximised",
       "[window]\nwidth=1000\nheight=700\nx=-20\ny=30\nmaximized=1\n",
       {{1000, 700}, true, -20, 30, true},
       ""},
      {"blanks and CR LF", "[window]\r\n width = 1024 \r\nheight=768\r\n", {{1024, 768}}, ""},
      {"a byte-order mark", "\xEF\xBB\xBF[window]\r\nwidth=1024\r\nheight=768\r\n", {{1024, 768}}, ""},
      {"other sections named",
       "[other]\nwidth=2000\n[window]\nheight=500\nwidth=900\n",
       {{900, 500}},
       "line 1: unknown section [other]"},
      {"smallest", "[window]\nwidth=400\nheight=300\n", {{400, 300}}, ""},
      {"too small", "[window]\nwidth=100\nheight=700\n", unplaced, "line 2: width \"100\" is not from 400 to 16384"},
      {"too large", "[window]\nwidth=99999\nheight=700\n", unplaced, "line 2: width \"99999\""},
      {"not a number", "[window]\nwidth=wide\nheight=600\n", unplaced, "line 2: width \"wide\""},
      {"one side missing", "[window]\nwidth=1000\n", unplaced, "line 2: width without height"},
      {"one coordinate only", "[window]\nx=10\n", unplaced, ""},
      {"a place far off", "[window]\nx=99999\ny=0\n", unplaced, "line 2: x \"99999\" is not a place"},
      {"an unknown setting", "[window]\ndepth=3\n", unplaced, "line 2: unknown setting \"depth\""},
      {"outside its section", "width=1000\nheight=700\n[window]\n", unplaced, "line 1: outside [window]"},
      {"binary", std::string("\0\xff\x01[window", 9), unplaced, "line 1: outside [window]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.text);
    std::vector<std::string> problems;
    EXPECT_EQ(sdl::readWindowPlace(path_, problems), c.expected);
    if (*c.problem) {
      // Guards the index on the next line. It also ends the whole test, so later rows do not run
      // after this failure.
      ASSERT_FALSE(problems.empty());
      EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    } else {
      // The message after << is evaluated only on failure, so problems[0] is not touched while the
      // list is empty.
      EXPECT_TRUE(problems.empty()) << problems[0];
    }
  }
}

TEST_F(WindowSizeFile, MissingFileGivesTheDefaultAndNoProblem) {
  std::vector<std::string> problems;
  EXPECT_EQ(sdl::readWindowPlace(path_, problems), sdl::WindowPlace{});
  EXPECT_TRUE(problems.empty());
}

TEST_F(WindowSizeFile, WrittenPlaceReadsBackAndLeavesNothingElse) {
  // An older file is already there, so the write below has to replace it, not just create one.
  write("[window]\nwidth=500\nheight=400\n");
  const sdl::WindowPlace place{{1366, 700}, true, 1920, -5, true};
  ASSERT_TRUE(sdl::writeWindowPlace(path_, place));
  std::vector<std::string> problems;
  EXPECT_EQ(sdl::readWindowPlace(path_, problems), place);
  EXPECT_TRUE(problems.empty());
  // Counts the folder's entries: only window.ini may remain, with no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
  EXPECT_FALSE(sdl::writeWindowPlace((dir_ / "no-such-folder" / "window.ini").string(), {}));
}

// Whatever the file says, the window comes up wholly on a screen there is now, frame and all.
TEST(WindowPlace, FittedOntoTheScreens) {
  const std::vector<sdl::ScreenArea> one{{0, 0, 1280, 720}};
  const std::vector<sdl::ScreenArea> two{{0, 0, 1280, 720}, {1280, 0, 1920, 1080}};
  // Top 30 and 5 on the other sides. On the 1280 x 720 screen that leaves 1280 - 5 - 5 = 1270 by
  // 720 - 30 - 5 = 685, with the top left corner at (5, 30) at the least. A window 1000 wide can
  // start no further right than 1280 - 5 - 1000 = 275.
  const sdl::FrameSize frame{30, 5, 5, 5};
  const struct {
    const char* what;
    sdl::WindowPlace place;
    std::vector<sdl::ScreenArea> screens;
    sdl::WindowPlace expected;
  } cases[] = {
      {"fits as it is", {{800, 600}, true, 100, 80, false}, one, {{800, 600}, true, 100, 80, false}},
      {"centred, no larger than the screen", {{16384, 16384}}, one, {{1270, 685}}},
      {"too large and off the screen",
       {{16384, 16384}, true, -7680, -7808, false},
       one,
       {{1270, 685}, true, 5, 30, false}},
      {"past the bottom", {{1280, 720}, true, 0, 10, true}, one, {{1270, 685}, true, 5, 30, true}},
      {"on the second screen", {{1000, 700}, true, 1500, 100, false}, two, {{1000, 700}, true, 1500, 100, false}},
      {"on a screen that is gone", {{1000, 700}, true, 1500, 100, false}, one, {{1000, 685}, true, 275, 30, false}},
      {"no screens known", {{2000, 2000}, true, 1, 2, false}, {}, {{2000, 2000}, true, 1, 2, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const sdl::WindowPlace fitted = sdl::fittedOnto(c.place, c.screens, frame);
    EXPECT_EQ(fitted.size, c.expected.size);
    EXPECT_EQ(fitted.placed, c.expected.placed);
    // An unplaced window has no position to keep, so its x and y are left unchecked.
    if (c.expected.placed) {
      EXPECT_EQ(fitted.x, c.expected.x);
      EXPECT_EQ(fitted.y, c.expected.y);
    }
    EXPECT_EQ(fitted.maximized, c.expected.maximized);
  }
}

// A FIFO at the file's name or at its temporary name is never waited on.
TEST_F(WindowSizeFile, FifosAreNeitherWaitedOnNorWrittenThrough) {
  // Opening a FIFO normally blocks until the other end is opened. Nobody opens it here, so a plain
  // open would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(path_.c_str(), 0644), 0);
  std::vector<std::string> problems;
  EXPECT_EQ(sdl::readWindowPlace(path_, problems), sdl::WindowPlace{});
  std::filesystem::remove(path_);
  ASSERT_EQ(mkfifo((path_ + ".new").c_str(), 0644), 0);
  ASSERT_TRUE(sdl::writeWindowPlace(path_, {{1024, 700}}));
  // Only the size is compared, since problems may still hold lines from the earlier read.
  EXPECT_EQ(sdl::readWindowPlace(path_, problems).size, (WindowSize{1024, 700}));
  // The same for the controls file: a FIFO there gives the default keys.
  std::filesystem::remove(path_);
  ASSERT_EQ(mkfifo(path_.c_str(), 0644), 0);
  const sdl::Controls controls = sdl::loadControls(path_.c_str(), problems), defaults = sdl::defaultControls();
  for (int a = 0; a < sdl::kActionCount; ++a) EXPECT_EQ(controls.keys[a], defaults.keys[a]) << a;
}

}  // namespace
