// The file layer: game names to paths, reading the start of a file, and the existing-file-only
// write that must leave either the old or the new content whatever happens in between.
#include "platform/files.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "game_folder.h"
#include "platform/common/files_hook.h"

namespace fs = std::filesystem;

namespace {

// The new bytes are shorter than the old ones, so a kept tail shows: "old content" becomes "NEW
// content", still 11 bytes.
const Bytes oldContent = {'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'};
const Bytes newContent = {'N', 'E', 'W'};

bool overwrite(const char* name, const Bytes& content) { return platform::overwriteExistingFile(name, content); }

// Runs body in a child process and returns its exit status (or 128 + the signal).
int inChild(const std::function<int()>& body) {
  // The child gets its own copy of hooks, limits and user id, so what body changes there ends with
  // it. A failed EXPECT in the child would not reach the parent either; body has to answer through
  // its return value.
  const pid_t pid = fork();
  // _exit skips exit handlers, static destructors and stdio flushing, so the child neither prints
  // the parent's buffered output again nor runs its cleanup.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit status carries 8 bits, so body must return 0 to 255. A child killed by SIGKILL (9)
  // shows as 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(GameNames, MapToPathsHere) {
  struct Case {
    const char* name;
    std::string file, program;
  };
  // A program's path loses .exe at its very end, so notes.exe.txt keeps its name. The file path
  // keeps the ending and changes just the separators.
  const Case cases[] = {
      {"config.ini", "config.ini", "config.ini"},
      {"data\\local.dat", "data/local.dat", "data/local.dat"},
      {"data\\conv.exe", "data/conv.exe", "data/conv"},
      {"data\\PalvexWebEntrance.exe", "data/PalvexWebEntrance.exe", "data/PalvexWebEntrance"},
      {"inet.exe", "inet.exe", "inet"},
      {"data\\notes.exe.txt", "data/notes.exe.txt", "data/notes.exe.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::hostPath(c.name), c.file) << c.name;
    EXPECT_EQ(platform::hostProgramPath(c.name), c.program) << c.name;
  }
}

class Files : public InGameFolder {};

TEST_F(Files, ReadsTheStartOfAnExistingFileOnly) {
  writeBytes("data/short.dat", {1, 2, 3});
  const Bytes longFile = noise(5000, 1);
  writeBytes("data/long.dat", longFile);
  writeBytes("data/empty.dat", {});
  fs::create_directory("data/folder.dat");
  // A relative link target is resolved from the folder that holds the link, so this leads to
  // data/long.dat.
  fs::create_symlink("long.dat", "data/link.dat");
  fs::create_symlink("gone.dat", "data/dangling.dat");
  // A blocking open of a FIFO for reading waits for a writer. None comes here, so such an open
  // would hang the test rather than fail it.
  ASSERT_EQ(mkfifo("data/fifo.dat", 0600), 0);

  struct Case {
    const char* name;
    bool opens;
    Bytes expected;
  };
  // The reads below ask for 1001 bytes: the 5000-byte file is cut there, the 3-byte file comes
  // back whole, and the empty file gives an empty value, which is not the same as no value.
  const Bytes longStart(longFile.begin(), longFile.begin() + 1001);
  const Case cases[] = {
      {"data\\short.dat", true, {1, 2, 3}}, {"data\\long.dat", true, longStart}, {"data\\empty.dat", true, {}},
      {"data\\link.dat", true, longStart},  {"data\\missing.dat", false, {}},    {"data\\folder.dat", false, {}},
      {"data\\dangling.dat", false, {}},    {"data\\fifo.dat", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = platform::readFileStart(c.name, 1001);
    EXPECT_EQ(read.has_value(), c.opens);
    EXPECT_EQ(platform::canOpenForReading(c.name), c.opens);
    if (read) {
      EXPECT_EQ(*read, c.expected);
    }
  }
}

TEST_F(Files, OverwriteTouchesExistingFilesOnly) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool written;
    Bytes expected;  // of data/file.dat (through a link: of its target), when it is a file afterwards
  };
  Bytes longer = noise(100, 2);
  // Of the 100 bytes the first 3 change and the other 97 stay.
  Bytes longerAfter = longer;
  std::copy(newContent.begin(), newContent.end(), longerAfter.begin());
  const Case cases[] = {
      {"a longer file keeps what lies beyond the new bytes", [&] { writeBytes("data/file.dat", longer); }, true,
       longerAfter},
      {"a shorter file takes the new bytes whole", [] { writeBytes("data/file.dat", {'x'}); }, true, newContent},
      {"an empty file", [] { writeBytes("data/file.dat", {}); }, true, newContent},
      {"a huge sparse file keeps only a small tail, the rest dropped",
       [] {
         writeBytes("data/file.dat", {});
         // The ull suffix matters: 2 << 30 does not fit a 32-bit int.
         fs::resize_file("data/file.dat", 2ull << 30);
       },
       true,
       [] {
         // The tail kept is 64 KiB, so 3 + 65536 = 65539 bytes remain of the 2 GiB, zeros after
         // the new ones.
         Bytes kept(newContent.size() + 64 * 1024, 0);
         std::copy(newContent.begin(), newContent.end(), kept.begin());
         return kept;
       }()},
      {"a missing file is not created", [] {}, false, {}},
      {"a folder is left alone", [] { fs::create_directory("data/file.dat"); }, false, {}},
      {"a link that leads nowhere creates nothing",
       [] { fs::create_symlink("elsewhere.dat", "data/file.dat"); },
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case may leave a folder or a link at data/file.dat, which would spoil the next case's
    // preparation, so the whole folder is rebuilt.
    fs::remove_all("data");
    fs::create_directory("data");
    c.prepare();
    const auto before = namesIn("data");
    EXPECT_EQ(overwrite("data\\file.dat", newContent), c.written);
    EXPECT_EQ(namesIn("data"), before) << "no file created, no temporary file left";
    if (c.written) {
      EXPECT_EQ(readBytes("data/file.dat"), c.expected);
    }
    // Opening the dangling link with creation allowed would make this file.
    EXPECT_FALSE(fs::exists("data/elsewhere.dat"));
  }
}

TEST_F(Files, OverwriteFollowsALinkAndKeepsPermissions) {
  fs::create_directory("kept");
  writeBytes("kept/settings", oldContent);
  ASSERT_EQ(chmod("kept/settings", 0640), 0);
  fs::create_symlink("../kept/settings", "data/file.dat");

  ASSERT_TRUE(overwrite("data\\file.dat", newContent));
  // A rename onto the link's own name would put a plain file in its place; it has to go to the
  // file the link leads to.
  EXPECT_TRUE(fs::is_symlink("data/file.dat"));
  Bytes expected = oldContent;
  std::copy(newContent.begin(), newContent.end(), expected.begin());
  EXPECT_EQ(readBytes("kept/settings"), expected);
  struct stat st {};
  ASSERT_EQ(stat("kept/settings", &st), 0);
  // The mask drops the file type bits. A rename brings in a new file, so the old mode has to be
  // carried over to it.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(namesIn("kept"), std::set<std::string>{"settings"});
}

TEST_F(Files, AFailureBeforeTheRenameLeavesTheOldFile) {
  writeBytes("data/file.dat", oldContent);
  bool hookRan = false;
  // Returning false makes the write give up. The hook refers to a local variable, so it must be
  // cleared before this test ends.
  platform::setBeforeRenameHook([&] {
    hookRan = true;
    return false;
  });
  EXPECT_FALSE(overwrite("data\\file.dat", newContent));
  platform::setBeforeRenameHook(nullptr);
  // Without this check, a write that failed before reaching the hook would pass too.
  EXPECT_TRUE(hookRan);
  EXPECT_EQ(readBytes("data/file.dat"), oldContent);
  EXPECT_EQ(namesIn("data"), std::set<std::string>{"file.dat"});
}

TEST_F(Files, ACrashBeforeTheRenameLeavesTheOldFileAndTheNextWriteWorks) {
  writeBytes("data/file.dat", oldContent);
  const int status = inChild([] {
    // Ending the process inside the hook stands for the crash; 42 tells it from the 0 of a write
    // that ran on.
    platform::setBeforeRenameHook([]() -> bool { _exit(42); });
    overwrite("data\\file.dat", newContent);
    return 0;
  });
  ASSERT_EQ(status, 42) << "the child must stop right before the rename";
  EXPECT_EQ(readBytes("data/file.dat"), oldContent);
  EXPECT_EQ(*platform::readFileStart("data\\file.dat", 1001), oldContent);

  // The stopped child had no chance to clean up, so this write must succeed even with a leftover
  // temporary file beside it.
  ASSERT_TRUE(overwrite("data\\file.dat", newContent));
  Bytes expected = oldContent;
  std::copy(newContent.begin(), newContent.end(), expected.begin());
  EXPECT_EQ(readBytes("data/file.dat"), expected);
}

TEST_F(Files, AWriteThatRunsOutOfSpaceLeavesTheOldFile) {
  const Bytes old = noise(1001, 3), fresh = noise(1001, 4);
  writeBytes("data/file.dat", old);
  const int status = inChild([&] {
    // Past the size limit the kernel sends SIGXFSZ, which kills by default; once it is ignored,
    // the write fails with EFBIG instead. The limit is set in the child because an unprivileged
    // process cannot raise its hard limit again.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{500, 500};  // the temporary file can take only half of the new content
    setrlimit(RLIMIT_FSIZE, &limit);
    return platform::overwriteExistingFile("data\\file.dat", fresh) ? 1 : 0;
  });
  EXPECT_EQ(status, 0) << "a short write must be reported as a failure";
  // The error is kept in the process that wrote, so a second child repeats the failure and returns
  // the number, which fits an exit status.
  const int error = inChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{500, 500};
    setrlimit(RLIMIT_FSIZE, &limit);
    platform::overwriteExistingFile("data\\file.dat", fresh);
    return platform::lastWriteError();
  });
  EXPECT_EQ(error, EFBIG) << "the reason the player is told";
  EXPECT_EQ(readBytes("data/file.dat"), old);
  EXPECT_EQ(namesIn("data"), std::set<std::string>{"file.dat"});
}

TEST_F(Files, AFileTheGameMayNotWriteIsNotReplaced) {
  writeBytes("data/file.dat", oldContent);
  ASSERT_EQ(chmod("data/file.dat", 0444), 0);
  ASSERT_EQ(chmod("data", 0777), 0);  // the folder itself would allow a rename
  const int status = inChild([] {
    // Root passes the permission checks, so it is given up first. The group goes before the user,
    // since after setuid the process may no longer change it. Status 3 means that failed, 1 that
    // the file was written, 2 that the reason was wrong.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    if (platform::overwriteExistingFile("data\\file.dat", newContent)) return 1;
    return platform::lastWriteError() == EACCES ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "refused, for want of permission";
  EXPECT_EQ(readBytes("data/file.dat"), oldContent);
  EXPECT_EQ(namesIn("data"), std::set<std::string>{"file.dat"});
}

}  // namespace
