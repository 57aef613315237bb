// The start-up check in a folder whose converter only notes how it was called.
#include "persist/startup_check.h"

#include <sys/stat.h>

#include "game_folder.h"

namespace {

// Gives each test a folder in which the start-up check succeeds without converting anything; the
// tests then take pieces away.
class StartupCheck : public InGameFolder {
 protected:
  void SetUp() override {
    InGameFolder::SetUp();
    prepareFolder();
  }
  // The folder as a case starts it: converter, web-entrance program, pictures in both forms.
  static void prepareFolder() {
    // Called from SetUp() and again for each table case, so it clears everything first. Otherwise
    // a picture replaced by a folder, or the calls noted earlier, would leak into the next case.
    std::filesystem::remove_all("data");
    std::filesystem::remove("calls.txt");
    std::filesystem::create_directory("data");
    // Each call appends its arguments as one line to calls.txt in the working directory. The
    // script makes no picture, so a missing .bmp stays missing after the check.
    writeScript("data/conv", "#!/bin/sh\necho \"$@\" >> calls.txt\n");
    writeScript("data/PalvexWebEntrance", "#!/bin/sh\n");
    for (const char* name : {"titlenew", "resurs", "thank"}) {
      writeBytes(std::string("data/") + name + ".jpg", {0xFF, 0xD8});
      writeBytes(std::string("data/") + name + ".bmp", {'B', 'M'});
    }
  }
  static void writeScript(const std::string& path, const std::string& text) {
    writeBytes(path, Bytes(text.begin(), text.end()));
    // The execute permission is what lets the script be started as a program, and chmod sets it
    // regardless of the umask.
    chmod(path.c_str(), 0755);
  }
  // When the converter never ran there is no calls.txt. The case with all pictures present counts
  // on that reading as an empty string.
  static std::string calls() {
    const Bytes bytes = readBytes("calls.txt");
    return std::string(bytes.begin(), bytes.end());
  }
};

// Compared as a whole, so the order of the pictures and the newline that echo adds to each call
// both matter.
const std::string allThree =
    "-bmp data/titlenew.jpg data/titlenew.bmp\n"
    "-bmp data/resurs.jpg data/resurs.bmp\n"
    "-bmp data/thank.jpg data/thank.bmp\n";

TEST_F(StartupCheck, ConvertsAllThreePicturesWhenAnyIsMissing) {
  struct Case {
    const char* what;
    std::vector<const char*> removed;
    bool folderInstead;
    std::string expected;
  };
  // One missing picture is enough to convert all three. In the last case the path exists but is a
  // folder, which must count as missing.
  const Case cases[] = {
      {"all three present", {}, false, ""},
      {"only the farewell picture missing", {"data/thank.bmp"}, false, allThree},
      {"only the title picture missing", {"data/titlenew.bmp"}, false, allThree},
      {"all three missing", {"data/titlenew.bmp", "data/resurs.bmp", "data/thank.bmp"}, false, allThree},
      {"a folder where the background should be", {"data/resurs.bmp"}, true, allThree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepareFolder();
    for (const char* name : c.removed) {
      std::filesystem::remove(name);
      if (c.folderInstead) std::filesystem::create_directory(name);
    }
    // Each capture must be ended by GetCapturedStdout() before the next begins, so the log is
    // fetched within the same pass.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(runStartupCheck());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls(), c.expected);
    EXPECT_EQ(log.find("box"), std::string::npos) << log;
  }
}

TEST_F(StartupCheck, AMissingConverterIsNotAStartupFailure) {
  std::filesystem::remove("data/conv");
  std::filesystem::remove("data/thank.bmp");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(runStartupCheck());
  const std::string log = testing::internal::GetCapturedStdout();
  // The command is logged even though there is no converter to run, and the check still returns
  // true without showing a box.
  EXPECT_NE(log.find("command data/conv -bmp data/thank.jpg data/thank.bmp"), std::string::npos) << log;
  EXPECT_EQ(log.find("box"), std::string::npos) << log;
}

TEST_F(StartupCheck, WithoutTheWebEntranceProgramTheGameDoesNotStart) {
  struct Case {
    const char* what;
    bool pictureMissing;
    bool folderInstead;
  };
  for (const Case c : {Case{"missing", false, false}, Case{"missing, a picture too", true, false},
                       Case{"a folder of that name", false, true}}) {
    SCOPED_TRACE(c.what);
    prepareFolder();
    std::filesystem::remove("data/PalvexWebEntrance");
    // The program file was removed just above, which frees the name for the folder. A folder there
    // must be refused just like a missing program.
    if (c.folderInstead) std::filesystem::create_directory("data/PalvexWebEntrance");
    if (c.pictureMissing) std::filesystem::remove("data/resurs.bmp");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(runStartupCheck());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("box \"\" \"Error reading file !\""), std::string::npos) << log;
    // Although the check fails, a missing picture still leads to all three calls, which shows that
    // the conversion comes before the test for the program.
    EXPECT_EQ(calls(), c.pictureMissing ? allThree : "") << "the pictures are converted first";
  }
}

}  // namespace
