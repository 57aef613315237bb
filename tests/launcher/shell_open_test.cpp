// The launcher's "open" verb: which Internet shortcuts reach the browser, and how
// programs are started (from the current directory only, detached, not waited for).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "launcher/shell_open.h"
#include "tests/support/files.h"
#include "tests/support/turkish_locale.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// A shell script the test starts: runnable by its owner, readable by all.
void writeScript(const fs::path& p, const std::string& text) {
  writeFile(p, text);
  // permissions replaces the whole mode by default, so the result is 0744 whatever the umask gave
  // the new file.
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Waits (bounded) until a started helper has written its line.
std::string waitForLine(const fs::path& p) {
  // 500 tries of 20 ms bound the wait at about ten seconds. The closing newline shows that the
  // line is whole, not caught halfway through a write.
  for (int i = 0; i < 500; ++i) {
    std::string s = readFile(p);
    if (!s.empty() && s.back() == '\n') return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On a timeout the caller gets whatever is there, and its own check then fails showing that
  // text.
  return readFile(p);
}

// Gives each test an empty directory and makes it the current one, because the launcher looks up
// its targets there. The current directory belongs to the whole process, so tests using this
// fixture cannot run as threads side by side.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorix-open-XXXXXX";
    dir_ = mkdtemp(tmpl);
    oldCwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is restored first, so the process is not left in one that has been
    // removed.
    fs::current_path(oldCwd_);
    fs::remove_all(dir_);
    // Keeps a test's opener from reaching the next test; unsetting a variable that was not set
    // does no harm.
    unsetenv("QUORIX_OPENER");
  }
  fs::path dir_, oldCwd_;
};

struct ShortcutCase {
  const char* name;
  std::string text;
  const char* url;  // nullptr: not opened
};
// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// text, which may hold control characters or 70000 bytes.
void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }

class ShortcutTest : public TempDir, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(ShortcutTest, OnlyWebAddressesAreRead) {
  const ShortcutCase& c = GetParam();
  writeFile("MyHomePage.url", c.text);
  std::optional<std::string> url = launcher::readInternetShortcut("MyHomePage.url");
  if (c.url) {
    // The assertion stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(*url, c.url);
  } else {
    EXPECT_FALSE(url) << "opened " << url.value_or("") << " from " << c.text;
  }
}

// The section and key names compare in ASCII whatever the locale GTK set: under Turkish rules a
// locale makes I no i.
TEST_F(TempDir, ShortcutNamesCompareInAsciiInAnyLocale) {
  if (!testsupport::useTurkishLocale()) GTEST_SKIP() << "no tr_TR.UTF-8 locale can be made here";
  // One text has the names in small letters and the other in capitals, so a locale's case rules
  // would spoil the match in whichever direction the reader converts.
  const char* const texts[] = {"[internetshortcut]\nurl=https://example.org/\n",
                               "\xEF\xBB\xBF[INTERNETSHORTCUT]\r\nURL=https://example.org/\r\n"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    writeFile("MyHomePage.url", text);
    EXPECT_EQ(launcher::readInternetShortcut("MyHomePage.url").value_or("none"), "https://example.org/");
  }
  // The locale is shared by the whole process, so later tests need it set back.
  testsupport::useCLocale();
}

// The accepted cases show what is tolerated: a byte order mark, either line ending, any case in
// names and scheme, blanks around key and value, and a URL key in an earlier section, which is
// passed over. The address comes back as written, so HTTPS stays in capitals. The refused cases
// cover other schemes, a scheme that merely begins with https, an empty host, blanks, backquotes
// and control characters inside the address, and a file of over 70000 bytes. The last argument
// makes the test names, which must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, ShortcutTest,
    ::testing::Values(
        ShortcutCase{"http", "[InternetShortcut]\r\nURL=http://example.org/\r\n", "http://example.org/"},
        ShortcutCase{"https", "[InternetShortcut]\nURL=https://example.org/a?b=1&c=%20#top\n",
                     "https://example.org/a?b=1&c=%20#top"},
        ShortcutCase{"upper_case_scheme", "[InternetShortcut]\nURL=HTTPS://Example.org/\n", "HTTPS://Example.org/"},
        ShortcutCase{"bom_any_case_blanks", "\xEF\xBB\xBF[internetshortcut]\n  url = https://example.org/x \n",
                     "https://example.org/x"},
        ShortcutCase{"other_keys_first", "[InternetShortcut]\nIconIndex=0\nURL=https://example.org/\n",
                     "https://example.org/"},
        ShortcutCase{"section_after_another",
                     "[DEFAULT]\nBASEURL=ftp://x/\nURL=ftp://x/\n[InternetShortcut]\nURL=https://ok.example/\n",
                     "https://ok.example/"},
        ShortcutCase{"user_and_port", "[InternetShortcut]\nURL=https://u@example.org:8443/\n",
                     "https://u@example.org:8443/"},
        ShortcutCase{"ftp", "[InternetShortcut]\nURL=ftp://example.org/\n", nullptr},
        ShortcutCase{"file", "[InternetShortcut]\nURL=file:///etc/passwd\n", nullptr},
        ShortcutCase{"javascript", "[InternetShortcut]\nURL=javascript:alert(1)\n", nullptr},
        ShortcutCase{"mailto", "[InternetShortcut]\nURL=mailto:someone@example.org\n", nullptr},
        ShortcutCase{"scheme_lookalike", "[InternetShortcut]\nURL=https-evil://example.org/\n", nullptr},
        ShortcutCase{"no_slashes", "[InternetShortcut]\nURL=https:example.org\n", nullptr},
        ShortcutCase{"empty_host", "[InternetShortcut]\nURL=http:///etc/passwd\n", nullptr},
        ShortcutCase{"blank_inside", "[InternetShortcut]\nURL=https://example.org/$(touch pwned)\n", nullptr},
        ShortcutCase{"backquote", "[InternetShortcut]\nURL=https://example.org/`id`\n", nullptr},
        ShortcutCase{"control_char", "[InternetShortcut]\nURL=https://example.org/\x1b[2J\n", nullptr},
        ShortcutCase{"outside_section", "URL=https://example.org/\n[InternetShortcut]\nIconIndex=0\n", nullptr},
        ShortcutCase{"other_section_only", "[Other]\nURL=https://example.org/\n", nullptr},
        ShortcutCase{"empty_file", "", nullptr},
        ShortcutCase{"huge_file", "[InternetShortcut]\nURL=https://example.org/\n" + std::string(70000, ';'), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TempDir, MissingShortcutOrDirectoryIsNotRead) {
  EXPECT_FALSE(launcher::readInternetShortcut("MyHomePage.url"));
  fs::create_directory("MyHomePage.url");
  EXPECT_FALSE(launcher::readInternetShortcut("MyHomePage.url"));
  EXPECT_FALSE(launcher::openTarget("MyHomePage.url"));
  // A FIFO is refused without waiting for a writer.
  fs::remove("MyHomePage.url");
  // A plain blocking open of a FIFO for reading waits until a writer appears, and none ever does
  // here, so such an open would hang the test.
  ASSERT_EQ(mkfifo("MyHomePage.url", 0644), 0);
  EXPECT_FALSE(launcher::readInternetShortcut("MyHomePage.url"));
}

// What cannot be opened or started says why, for the player to be told.
TEST_F(TempDir, WhatCannotBeOpenedSaysWhy) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* target;
    // Only a part of the message, looked for anywhere in it.
    const char* why;
  };
  const Case cases[] = {
      {"no shortcut", [] {}, "MyHomePage.url", "MyHomePage.url: No such file or directory"},
      {"a folder for a shortcut", [] { fs::create_directory("MyHomePage.url"); }, "MyHomePage.url",
       "not a regular file"},
      {"a shortcut too large",
       [] { writeFile("MyHomePage.url", "[InternetShortcut]\nURL=https://example.org/\n" + std::string(70000, ';')); },
       "MyHomePage.url", "too large"},
      {"a refused address", [] { writeFile("MyHomePage.url", "[InternetShortcut]\nURL=file:///etc/passwd\n"); },
       "MyHomePage.url", "holds no http or https address"},
      {"no updater", [] {}, "inet", "inet is not here (No such file or directory)"},
      {"an updater that may not be run", [] { writeFile("inet", "#!/bin/sh\n"); }, "inet", "inet may not be run"},
      {"a folder for an updater", [] { fs::create_directory("inet"); }, "inet", "inet is not a program file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have left either a file or a folder under these names; remove_all clears
    // both and accepts a missing one.
    fs::remove_all("MyHomePage.url");
    fs::remove_all("inet");
    c.prepare();
    std::string why;
    EXPECT_FALSE(launcher::openTarget(c.target, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    // Shortcuts have a second way in, which takes the function that opens the address. It must
    // give the same reason as openTarget.
    if (std::string(c.target).ends_with(".url")) {
      // Cleared so that the message from openTarget cannot satisfy the second check.
      why.clear();
      EXPECT_FALSE(launcher::openInternetShortcut(
          c.target, [](const std::string&, void*) {}, nullptr, &why));
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
}

// The opener gets the address as its one argument, never through a shell.
TEST_F(TempDir, ShortcutGoesToTheOpener) {
  // Logs the number of arguments and the first one. Appending means a second launch would add a
  // line instead of hiding the first.
  writeScript("opener", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> opener.log\n");
  setenv("QUORIX_OPENER", (dir_ / "opener").c_str(), 1);
  writeFile("ftp.url", "[InternetShortcut]\nURL=ftp://example.org/\n");
  // The semicolon, quotes and ampersand would all mean something to a shell; the log must show
  // them unchanged and still in one argument.
  writeFile("MyHomePage.url", "[InternetShortcut]\nURL=https://example.org/a;b?c='d'&e\n");

  // The refused address goes first: had it reached the opener, its line would be in the same log
  // and spoil the comparison below.
  EXPECT_FALSE(launcher::openTarget("ftp.url"));
  ASSERT_TRUE(launcher::openTarget("MyHomePage.url"));
  EXPECT_EQ(waitForLine("opener.log"), "1|https://example.org/a;b?c='d'&e\n");
}

// A program is started from the current directory, detached (its own session,
// not our child) and not waited for: it is still running when openTarget returns.
TEST_F(TempDir, ProgramStartsDetachedInCurrentDirectory) {
  // The shell writes its own process number, then exec puts sleep in its place under that same
  // number, so the logged number is that of the program still running.
  writeScript("game", "#!/bin/sh\necho \"$$ $(pwd)\" > game.log\nexec sleep 30\n");
  ASSERT_TRUE(launcher::openTarget("game"));
  std::istringstream line(waitForLine("game.log"));
  pid_t pid = 0;
  std::string cwd;
  line >> pid >> cwd;
  // Needed before the kill calls: process number 0 would address the test's own process group.
  ASSERT_GT(pid, 0);
  EXPECT_EQ(fs::path(cwd), fs::canonical(dir_));
  // Signal 0 delivers nothing and only checks that the process exists.
  EXPECT_EQ(kill(pid, 0), 0) << "the program should still be running";

  // On Linux this line begins with process number, name in brackets, state, parent, group and
  // session. Splitting at blanks works because neither possible name, game or sleep, contains one.
  std::istringstream stat(readFile("/proc/" + std::to_string(pid) + "/stat"));
  std::string comm, state;
  pid_t self = 0, parent = 0, group = 0, session = 0;
  stat >> self >> comm >> state >> parent >> group >> session;
  EXPECT_NE(parent, getpid());
  // A session number equal to the process number means that the program leads a session of its
  // own.
  EXPECT_EQ(session, pid);
  // The sleep would otherwise outlive the test by up to 30 seconds.
  kill(pid, SIGKILL);
}

TEST_F(TempDir, OnlyExecutableFilesHereAreStarted) {
  // A program of that name on PATH must never be the one started.
  fs::create_directory("bin");
  writeScript("bin/inet", "#!/bin/sh\necho ran > inet.log\n");
  // Copied into a string, because the pointer from getenv may no longer hold the old value once
  // setenv has run.
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir_ / "bin").c_str(), 1);
  EXPECT_FALSE(launcher::openTarget("inet"));
  setenv("PATH", oldPath.c_str(), 1);

  writeFile("game", "#!/bin/sh\necho ran > game.log\n");  // not executable
  EXPECT_FALSE(launcher::openTarget("game"));
  fs::create_directory("dir");
  // On a folder the execute bit means permission to enter, so checking that bit alone would let
  // this one through.
  fs::permissions("dir", fs::perms::owner_all);
  EXPECT_FALSE(launcher::openTarget("dir"));
  EXPECT_FALSE(launcher::openTarget("missing"));
  // Had either script run, it would have left its log in the current directory.
  EXPECT_FALSE(fs::exists("inet.log"));
  EXPECT_FALSE(fs::exists("game.log"));
}

}  // namespace
