// The window size kept between runs: what a file gives back, damaged or not.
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

// Gives each test an empty folder of its own and the path of a window.ini in it that does not
// exist yet. The tests put raw text, a written size or a FIFO at that path and compare what
// readWindowSize makes of it with the expected size or the default. TearDown removes the folder
// with whatever a test left there.
class WindowSizeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("quorix-window-size-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "window.ini").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
  // statement, so the text is on disk before it is read.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(WindowSizeFile, ReadsWhatIsUsableAndFallsBackOtherwise) {
  // The size is taken whole or not at all: width=100 with height=700 gives the default for both
  // sides, not the default width beside 700.
  const struct {
    const char* what;
    std::string text;
    WindowSize expected;
  } cases[] = {
      {"as written", "[window]\nwidth=1280\nheight=720\n", {1280, 720}},
      {"blanks and CR LF", "[window]\r\n width = 1024 \r\nheight=768\r\n", {1024, 768}},
      {"other sections ignored", "[other]\nwidth=2000\n[window]\nheight=500\nwidth=900\n", {900, 500}},
      {"smallest", "[window]\nwidth=400\nheight=300\n", {400, 300}},
      {"too small", "[window]\nwidth=100\nheight=700\n", sdl::kDefaultWindowSize},
      {"too large", "[window]\nwidth=99999\nheight=700\n", sdl::kDefaultWindowSize},
      {"negative", "[window]\nwidth=-800\nheight=600\n", sdl::kDefaultWindowSize},
      {"not a number", "[window]\nwidth=wide\nheight=600\n", sdl::kDefaultWindowSize},
      {"one side missing", "[window]\nwidth=1000\n", sdl::kDefaultWindowSize},
      {"outside its section", "width=1000\nheight=700\n", sdl::kDefaultWindowSize},
      {"binary", std::string("\0\xff\x01[window", 9), sdl::kDefaultWindowSize},
  };
  for (const auto& c : cases) {
    write(c.text);
    EXPECT_EQ(sdl::readWindowSize(path_), c.expected) << c.what;
  }
}

TEST_F(WindowSizeFile, MissingFileGivesTheDefault) { EXPECT_EQ(sdl::readWindowSize(path_), sdl::kDefaultWindowSize); }

TEST_F(WindowSizeFile, WrittenSizeReadsBackAndLeavesNothingElse) {
  write("[window]\nwidth=500\nheight=400\n");
  ASSERT_TRUE(sdl::writeWindowSize(path_, {1366, 700}));
  EXPECT_EQ(sdl::readWindowSize(path_), (WindowSize{1366, 700}));
  // One entry means that the temporary file, window.ini.new, is gone after the write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
  EXPECT_FALSE(sdl::writeWindowSize((dir_ / "no-such-folder" / "window.ini").string(), {800, 600}));
}

// A FIFO at the file's name or at its temporary name is never waited on.
TEST_F(WindowSizeFile, FifosAreNeitherWaitedOnNorWrittenThrough) {
  // Opening a FIFO for reading normally blocks until a writer comes, so a reader that waited would
  // hang here instead of failing an expectation.
  ASSERT_EQ(mkfifo(path_.c_str(), 0644), 0);
  EXPECT_EQ(sdl::readWindowSize(path_), sdl::kDefaultWindowSize);
  std::filesystem::remove(path_);
  // Now the temporary name is taken by a FIFO, and the write must still succeed and read back.
  ASSERT_EQ(mkfifo((path_ + ".new").c_str(), 0644), 0);
  ASSERT_TRUE(sdl::writeWindowSize(path_, {1024, 700}));
  EXPECT_EQ(sdl::readWindowSize(path_), (WindowSize{1024, 700}));
  // The same for the controls file: a FIFO there gives the default keys.
  std::filesystem::remove(path_);
  ASSERT_EQ(mkfifo(path_.c_str(), 0644), 0);
  const sdl::Controls controls = sdl::loadControls(path_.c_str()), defaults = sdl::defaultControls();
  for (int a = 0; a < sdl::kActionCount; ++a) EXPECT_EQ(controls.keys[a], defaults.keys[a]) << a;
}

}  // namespace
