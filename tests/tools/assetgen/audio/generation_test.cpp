// Whole runs of the generator: the same output every time, and clear failures.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "assetgen.h"
#include "audio/bytes.h"
#include "generated.h"

using namespace assetgen_audio_test;
namespace fs = std::filesystem;

namespace {

// Owns a fresh folder for one test. Removal takes an error code, so a failing cleanup does not
// throw from the destructor.
struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& tag) : path(freshTempDir(tag)) {}
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

TEST(GenerationTest, TwoRunsWriteIdenticalFiles) {
  TempDir again("again");
  assetgen::generateAudio(again.path / "data", again.path / "test");
  int compared = 0;
  for (const fs::path& dir : {fs::path("data"), fs::path("test")}) {
    const fs::path first = (dir == "data" ? generated().data : generated().test);
    for (const auto& entry : fs::directory_iterator(first)) {
      SCOPED_TRACE(entry.path().filename().string());
      const fs::path other = again.path / dir / entry.path().filename();
      ASSERT_TRUE(fs::exists(other));
      EXPECT_TRUE(assetgen::audio::readFileBytes(entry.path()) == assetgen::audio::readFileBytes(other));
      // The count keeps an empty folder from passing as identical: 12 effects and 10 tracks in
      // data, a CUE and a BIN for each of two discs in test, 26 in all.
      ++compared;
    }
  }
  EXPECT_EQ(compared, 12 + 10 + 4) << "effects, tracks and two disc images";
}

// Restores an environment variable when the test ends.
struct EnvOverride {
  std::string name, old;
  bool had;
  EnvOverride(const char* n, const std::string& value) : name(n), had(getenv(n) != nullptr) {
    // Copied before setenv, which may overwrite the text getenv points to. The flag tells an unset
    // variable from one set to an empty string.
    if (had) old = getenv(n);
    setenv(n, value.c_str(), 1);
  }
  ~EnvOverride() {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(GenerationTest, MissingSpeechSynthesiserIsNamedAndNothingIsWritten) {
  TempDir dir("nospeech");
  // The folder is never created, so no program can be found through PATH. Declared after dir, the
  // override is undone before the folder is removed.
  EnvOverride path("PATH", (dir.path / "empty-bin").string());
  try {
    assetgen::generateAudio(dir.path / "data", dir.path / "test");
    FAIL() << "generation succeeded without espeak-ng";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("espeak-ng"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir.path / "data")) << "no half-written data folder";
}

TEST(GenerationTest, UnwritableDataFolderFailsWithAnError) {
  TempDir dir("blocked");
  // The temporary stream closes at the end of this statement, so the file is in place before
  // generation starts. A file where a folder is needed blocks even a privileged user, which
  // permission bits would not.
  std::ofstream(dir.path / "data") << "a file where the folder should be";
  EXPECT_THROW(assetgen::generateAudio(dir.path / "data", dir.path / "test"), std::exception);
}

}  // namespace
