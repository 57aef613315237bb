// The replays folder: journal names and clashes, which journals the folder keeps, and recording
// turned off (never the game stopped) when the folder cannot take a journal.
#include "journal/replays.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the replays folder code against real files in a scratch directory. SetUp creates that
// directory but leaves the replays folder itself unmade, so startRun or put has to create it.
// Tests fill the folder with bytes from journalBytes, which come from the real writer, then list,
// prune or record and compare the names left behind. TZ is set to UTC first, because journal names
// are built from local time. The recording failures run in a forked child, so its file size limit
// and signal setting end with it.
class ReplaysFolder : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable string rather than a literal.
    std::string pattern = (fs::temp_directory_path() / "replays-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    folder_ = root_ + "/replays";
  }
  void TearDown() override {
    // With an error_code, a failed cleanup does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static std::vector<uint8_t> journalBytes(bool kept) {
    std::string dir = (fs::temp_directory_path() / "replays-test-XXXXXX").string();
    dir = mkdtemp(dir.data());
    std::string path = dir + "/j.qrj";
    {
      // The writer's scope ends before the file is read back, so whatever it does on destruction
      // is already on disk.
      journal::Writer w;
      std::string error;
      EXPECT_TRUE(w.open(path, error)) << error;
      std::vector<uint8_t> events(1000);
      // Multiplication binds before the shift and the cast keeps the low byte: i = 1 gives 7919 >>
      // 3 = 989, stored as 221.
      for (size_t i = 0; i < events.size(); ++i) events[i] = uint8_t(i * 7919 >> 3);
      w.append(events.data(), events.size());
      if (kept) w.markKept();
      w.endFrame(1);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(journal::readFile(path, bytes, error)) << error;
    fs::remove_all(dir);
    return bytes;
  }

  void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(folder_);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when put returns. A file already under that name is truncated.
    std::ofstream(folder_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // Lists every entry, journal or not, and throws if the folder does not exist.
  std::set<std::string> names() const {
    std::set<std::string> n;
    for (const auto& e : fs::directory_iterator(folder_)) n.insert(e.path().filename().string());
    return n;
  }

  std::string root_, folder_;
};

TEST_F(ReplaysFolder, NamesAreTheLocalStartTimeThenAClashNumber) {
  std::time_t t = 1797621000;  // 2026-12-18 19:10:00 UTC
  EXPECT_EQ(journal::journalName(t), "20261218-191000.qrj");
  EXPECT_EQ(journal::journalName(t, 3), "20261218-191000-3.qrj");
  // Both writers are alive at once and share one start second. The first gets the plain name and
  // the clash numbers begin at 2, so no name ends in -1.
  auto a = journal::startRun(folder_, t);
  auto b = journal::startRun(folder_, t);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->path(), folder_ + "/20261218-191000.qrj");
  EXPECT_EQ(b->path(), folder_ + "/20261218-191000-2.qrj");
}

TEST_F(ReplaysFolder, ListsJournalsOldestFirstAndNothingElse) {
  auto j = journalBytes(false);
  // The valid names are written in the reverse of the expected order. A plain text sort would fail
  // as well: it puts -10 before -2, and both before the unnumbered name, because '-' sorts below
  // '.'. Clash numbers must therefore compare as numbers. The others are refused for a wrong
  // extension, a leading zero, the number 1, or digits split wrongly around the dash.
  for (const char* name : {"20261218-191000-10.qrj", "20261218-191000-2.qrj", "20261218-191000.qrj",
                           "20251231-235959.qrj", "notes.txt", "20261218-191000.qrj.bak", "20261218-191000-01.qrj",
                           "20261218-191000-1.qrj", "2026121-8191000.qrj", "20261218-19100.qrj"})
    put(name, j);
  fs::create_directory(folder_ + "/20261218-191001.qrj");  // a folder is not a journal
  std::vector<std::string> listed;
  for (const auto& f : journal::listReplays(folder_)) {
    listed.push_back(f.name);
    EXPECT_TRUE(f.readable);
    EXPECT_EQ(f.size, j.size());
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"20251231-235959.qrj", "20261218-191000.qrj", "20261218-191000-2.qrj",
                                              "20261218-191000-10.qrj"}));
  // A missing folder is an empty listing, not an error.
  EXPECT_TRUE(journal::listReplays(root_ + "/missing").empty());
}

TEST_F(ReplaysFolder, PruneKeepsKeptRunsTheMostRecentAndTheSizeLimit) {
  const auto unkept = journalBytes(false), kept = journalBytes(true), junk = std::vector<uint8_t>(100, 'x');
  // Kept and unkept journals may differ in size, so the limits below are sums of the two.
  const uint64_t s = unkept.size(), sk = kept.size();
  // Each journal's name is its minute of 2026-01-01 00:MM:00; 'k' kept, 'u' not, 'j' junk.
  struct Case {
    const char* name;
    std::string runs;  // one letter per minute, oldest first
    size_t keepRecent;
    uint64_t maxBytes;
    int current;       // minute of the run in progress, or -1
    std::string left;  // what remains, '.' for removed
  };
  // One tebibyte, far above what these files add up to, so only the count decides in the cases
  // that use it.
  const uint64_t big = 1ull << 40;
  // Count example: "kuukuuuk" with 3 recent has unkept runs at minutes 1, 2, 4, 5 and 6; the last
  // three stay and 1 and 2 go. Size example: "uukuuk" holds 4s + 2sk, and removing minutes 0 and 1
  // leaves exactly 2s + 2sk, which is within the limit. In "kkuk" the unkept run goes first
  // although it is newer, then the kept one at minute 0.
  const Case cases[] = {
      {"the most recent unkept", "uuuuuu", 4, big, -1, "..uuuu"},
      {"kept runs stay", "kuukuuuk", 3, big, -1, "k..kuuuk"},
      {"junk with a journal's name is unkept", "jjuu", 3, big, -1, ".juu"},
      {"size: oldest unkept first", "uukuuk", 10, 2 * s + 2 * sk, -1, "..kuuk"},
      {"size: then oldest kept", "kkuk", 10, 2 * sk, -1, ".k.k"},
      {"the running journal counts among the most recent and is never removed", "uuuu", 2, big, 0, "u..u"},
      {"running and over the size", "kk", 10, 1, 1, ".k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    // Pads the minute to two digits, so 7 gives 20260101-000700.qrj.
    auto nameOf = [](size_t minute) {
      return "20260101-00" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + "00.qrj";
    };
    for (size_t m = 0; m < c.runs.size(); ++m)
      put(nameOf(m), c.runs[m] == 'k' ? kept : c.runs[m] == 'u' ? unkept : junk);
    // A foreign file must survive and must not count towards the size: in the case limited to 2s +
    // 2sk, its 100 bytes would otherwise force one more removal.
    put("mine.txt", junk);
    journal::ReplaysPolicy policy{c.keepRecent, c.maxBytes};
    // An empty path means that no run is in progress.
    journal::pruneReplays(folder_, c.current < 0 ? "" : folder_ + "/" + nameOf(size_t(c.current)), policy);
    std::string left;
    auto present = names();
    // Rebuilds the pattern of the case, with a dot where the journal is gone.
    for (size_t m = 0; m < c.runs.size(); ++m) left += present.count(nameOf(m)) ? c.runs[m] : '.';
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(present.count("mine.txt"));
  }
}

TEST_F(ReplaysFolder, StartAndFinishPruneAroundTheRun) {
  auto unkept = journalBytes(false);
  for (int m = 0; m < 5; ++m) put("2026010" + std::to_string(m + 1) + "-000000.qrj", unkept);
  journal::ReplaysPolicy policy{2, 1ull << 40};
  // Starting a run makes room for its own journal: with a count of 2, only one of the five old
  // ones stays.
  auto w = journal::startRun(folder_, 1797621000, policy);
  ASSERT_TRUE(w);
  EXPECT_EQ(names().size(), 2u);  // the most recent old one and the new: two unkept
  w->append("abc", 3);
  w->markKept();
  w->endFrame(7);
  // The path is read now because the pointer is moved into finishRun below.
  std::string path = w->path();
  journal::finishRun(std::move(w), folder_, policy);
  EXPECT_EQ(names().size(), 2u);  // the new one is kept now, beside one unkept
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(journal::readFile(path, bytes, error)) << error;
  auto r = journal::readJournal(bytes.data(), bytes.size());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.complete);
  EXPECT_TRUE(r.kept);
  EXPECT_EQ(r.lastFrame, 7u);
  journal::finishRun(nullptr, folder_);  // recording was off: nothing to do
}

// The folder keeps exactly its count of unkept journals around a run, the run's own among them,
// and goes by the files' times: journals named by a clock that was once ahead are the oldest
// when their files are.
TEST_F(ReplaysFolder, RunsKeepExactlyTheCountByAge) {
  const auto unkept = journalBytes(false);
  const std::vector<std::string> stamps = {"20990101", "20260101"};
  for (const std::string& stamp : stamps) {
    SCOPED_TRACE(stamp);
    fs::remove_all(folder_);
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (int m = 0; m < 25; ++m) {
      const std::string name = stamp + "-00" + (m < 10 ? "0" : "") + std::to_string(m) + "00.qrj";
      put(name, unkept);
      // File m is m minutes younger than file 0, and all 25 are older than the running journal.
      // The names dated 2099 sort after the new run's, so pruning by name would give a different
      // result.
      fs::last_write_time(folder_ + "/" + name, dayAgo + std::chrono::minutes(m));
    }
    auto w = journal::startRun(folder_, 1797621000);  // 2026-12-18
    ASSERT_TRUE(w);
    const std::string path = w->path();
    EXPECT_EQ(names().size(), 20u) << "19 old ones and the running one";
    w->append("abc", 3);
    w->endFrame(1);
    journal::finishRun(std::move(w), folder_);
    const auto left = names();
    EXPECT_EQ(left.size(), 20u);
    EXPECT_TRUE(left.count(path.substr(path.rfind('/') + 1))) << "the new run's journal stays";
    // 25 old journals less the 19 that stay makes six removed, minutes 0 to 5. Minute 6 is the
    // oldest left.
    EXPECT_FALSE(left.count(stamp + "-000500.qrj")) << "the oldest files went";
    EXPECT_TRUE(left.count(stamp + "-000600.qrj"));
  }
}

// Runs body in a child process; returns what it printed on stderr (through a pipe, which no file
// size limit touches).
template <class Body>
std::string inChild(Body body, int& exitCode) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    // _exit skips the exit handlers and stream flushing inherited from the test program, so the
    // child repeats none of its output.
    _exit(body());
  }
  // While the parent holds a write end open, read never reports the end of the pipe.
  close(pipeFds[1]);
  std::string err;
  char buffer[4096];
  // The pipe is drained before waitpid; a child blocked on a full pipe would otherwise never exit.
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) err.append(buffer, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives -1, distinct from the 0, 10 and 11 the body returns.
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return err;
}

// A folder that cannot be made, or a disk that fills (a file size limit stands in for it): one
// line on stderr, recording off, and the program goes on.
TEST_F(ReplaysFolder, RecordingTurnsOffWithOneLineAndTheGameGoesOn) {
  fs::create_directories(root_);
  std::ofstream(root_ + "/blocked") << "a file where the folder would be";
  struct Case {
    const char* name;
    std::string folder;
    rlim_t fileSizeLimit;  // 0: none
    bool opens;
  };
  const Case cases[] = {
      {"folder cannot be made", root_ + "/blocked/replays", 0, false},
      {"folder is a file", root_ + "/blocked", 0, false},
      {"disk full at the start", folder_, 10, false},
      {"disk full while playing", folder_, 2000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    int code = -1;
    std::string err = inChild(
        [&] {
          // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
          // lets the write fail with an error, as on a full disk.
          signal(SIGXFSZ, SIG_IGN);
          if (c.fileSizeLimit) {
            rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
          }
          journal::Writer::Options o;
          o.blockBytes = 1;
          auto w = journal::startRun(c.folder, 1797609000, {}, o);
          if (bool(w) != c.opens) return 10;
          // 2000 frames of 64 bytes make 128000 bytes of events against a limit of 2000. The loop
          // does not look for failure, so append and endFrame must stay harmless after it.
          for (uint32_t f = 1; w && f <= 2000; ++f) {
            std::vector<uint8_t> e(64);
            for (size_t i = 0; i < e.size(); ++i) e[i] = uint8_t(f * 131 + i * i);
            w->append(e.data(), e.size());
            w->endFrame(f);
          }
          if (w) {
            w->close();
            if (!w->failed()) return 11;
          }
          return 0;  // the game played on to its end
        },
        code);
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(err.rfind("Quorix: recording off: ", 0), 0u) << err;
    // What reached the disk before the failure must still read as a valid journal, with at least
    // one frame but not marked complete.
    if (c.opens) {
      auto files = journal::listReplays(folder_);
      ASSERT_EQ(files.size(), 1u);
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(journal::readFile(files[0].path, bytes, error)) << error;
      auto r = journal::readJournal(bytes.data(), bytes.size());
      EXPECT_TRUE(r.ok) << r.error;
      EXPECT_FALSE(r.complete);
      EXPECT_GT(r.lastFrame, 0u);
    }
  }
}

}  // namespace
