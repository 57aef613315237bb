// The Internet high-score update against a server on this machine: only a
// complete, intact table replaces data/global.dat, and every failure leaves the
// old file exactly as it was, with the reason told.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "inet/update.h"
#include "loopback_server.h"
#include "tests/support/files.h"
#include "tests/support/turkish_locale.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// A valid table file whose bytes follow seed.
std::string tableFile(unsigned seed) {
  // The last byte is kept for the check: the loop fills every byte before it and adds each up as
  // an unsigned value, and the low byte of that sum becomes the check byte. Seed 1 gives 1, 8, 15
  // and so on, wrapping at 256.
  std::string t(inet::kTableFileSize, '\0');
  unsigned sum = 0;
  for (size_t i = 0; i + 1 < t.size(); ++i) sum += static_cast<unsigned char>(t[i] = static_cast<char>(i * 7 + seed));
  t.back() = static_cast<char>(sum);
  return t;
}

const std::string kOld = tableFile(1), kNew = tableFile(2);

// The size stays right and only the check byte is one too high, so nothing but the check itself
// can refuse this table.
std::string damaged() {
  std::string t = kNew;
  t.back() = static_cast<char>(t.back() + 1);
  return t;
}

// The handler holds its own copy of bytes, because routes() passes temporaries that are gone
// before a request comes in.
LoopbackServer::Handler serve(const std::string& bytes) {
  return [bytes](int s, LoopbackServer&) { LoopbackServer::send(s, bytes); };
}

// Each path spoils one thing and leaves the rest right, so that a refusal has one cause: the 404
// page, for example, carries a perfectly valid table and can be refused for its status alone.
std::map<std::string, LoopbackServer::Handler> routes() {
  using S = LoopbackServer;
  return {
      {"/good", serve(S::response(200, kNew))},
      {"/short", serve(S::response(200, kNew.substr(0, 1000)))},
      {"/empty", serve(S::response(200, ""))},
      {"/long", serve(S::response(200, kNew + "x"))},
      {"/long-unannounced", serve(S::response(200, kNew + std::string(5000, 'x'), false))},
      {"/badcheck", serve(S::response(200, damaged()))},
      {"/error-page", serve(S::response(404, kNew))},
      {"/moved", serve(S::response(204, ""))},
      {"/not-http", serve("SSH-2.0-OpenSSH_9.2\r\nProtocol mismatch.\r\n")},
      {"/to-http", serve("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/good\r\nContent-Length: 0\r\n\r\n")},
      {"/silent",
       [](int, S& server) {
         // Sends nothing and keeps the connection open until the server is told to stop, so the
         // client has to give up by its own timeout.
         while (!server.stopping()) {
         }
       }},
      {"/stalls",
       [](int s, S& server) {
         // Here the client has already had 600 bytes when the answer stops, so a limit on the wait
         // for the first byte alone would not end the update.
         S::send(s, S::response(200, kNew).substr(0, 600));
         while (!server.stopping()) {
         }
       }},
  };
}

// A port on which nothing listens.
int closedPort() {
  // With the port left at 0, bind picks a free one and getsockname reads back which. As listen is
  // never called and the socket is closed again, a connection to that port is refused.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  // The socket address holds the port in network byte order; callers put it into a URL as a plain
  // number.
  return ntohs(addr.sin_port);
}

// Gives each test a game folder of its own with kOld as the table in place, so that tests neither
// see each other's files nor touch a real game's.
class GameFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quorix-inet-XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::create_directory(dir_ / "data");
    writeFile(dir_ / "data/global.dat", kOld);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The settings go beside data/ and not into it, so they do not show up in dataFiles().
  void configure(const std::string& text) { writeFile(dir_ / "inet.ini", text); }

  // Runs one whole update in the calling thread. Nothing sets cancel, so the update has to end by
  // itself, by success, refusal or timeout.
  inet::Outcome update() {
    std::atomic<bool> cancel{false};
    return inet::updateHighScores(
        dir_, [this](const std::string& s) { steps_.push_back(s); }, cancel);
  }

  // Nothing but global.dat may be left in data/ (no temporary files).
  std::vector<std::string> dataFiles() const {
    std::vector<std::string> names;
    // The iterator also returns names that begin with a dot, so hidden temporary files are seen.
    // Its order is unspecified: a test that expects more than one name must sort them first.
    for (const auto& e : fs::directory_iterator(dir_ / "data")) names.push_back(e.path().filename());
    return names;
  }

  fs::path dir_;
  std::vector<std::string> steps_;
};

struct DownloadCase {
  const char* name;
  std::string path;  // on the loopback server; "refused" for a closed port
  bool updated;
  const char* says;  // part of the message
};
// GoogleTest finds this by argument type and uses it when it describes a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

class Download : public GameFolder, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(Download, OnlyACompleteTableReplacesTheFile) {
  const DownloadCase& c = GetParam();
  LoopbackServer server(routes());
  // The server runs in the refused case too, but the URL then points at another port where nothing
  // listens.
  std::string url = c.path == "refused" ? "http://127.0.0.1:" + std::to_string(closedPort()) + "/good"
                                        : server.url(c.path);
  // The one-second timeout keeps the silent and stalling cases short, and their expected message,
  // "within 1 second", depends on it.
  configure("[inet]\nurl=" + url + "\ntimeout=1\n");
  inet::Outcome outcome = update();
  EXPECT_EQ(outcome.updated, c.updated) << outcome.message;
  EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
  // Compares the whole content, so a table written only in part would match neither kOld nor kNew.
  EXPECT_EQ(readFile(dir_ / "data/global.dat"), c.updated ? kNew : kOld);
  EXPECT_EQ(dataFiles(), std::vector<std::string>{"global.dat"});
}

INSTANTIATE_TEST_SUITE_P(
    Server, Download,
    ::testing::Values(DownloadCase{"good", "/good", true, "up to date"},
                      DownloadCase{"short", "/short", false, "sent 1000 bytes instead of a 1001-byte"},
                      DownloadCase{"empty", "/empty", false, "sent 0 bytes"},
                      DownloadCase{"one_byte_too_many", "/long", false, "more than 1001 bytes"},
                      DownloadCase{"too_long_without_length", "/long-unannounced", false, "more than 1001 bytes"},
                      DownloadCase{"bad_check_byte", "/badcheck", false, "check byte"},
                      DownloadCase{"error_page", "/error-page", false, "error 404"},
                      DownloadCase{"no_content", "/moved", false, "status 204"},
                      DownloadCase{"redirect_to_plain_http", "/to-http", false, "not https"},
                      DownloadCase{"answer_not_http", "/not-http", false, "answer is not HTTP"},
                      DownloadCase{"never_answers", "/silent", false, "within 1 second"},
                      DownloadCase{"stalls_midway", "/stalls", false, "within 1 second"},
                      DownloadCase{"connection_refused", "refused", false, "refused"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file and an empty file would be different cases, hence a pointer for ini and not a
// string.
struct SettingsCase {
  const char* name;
  const char* ini;  // nullptr: no inet.ini
  const char* says;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class Settings : public GameFolder, public ::testing::WithParamInterface<SettingsCase> {};

// Nothing is fetched and nothing changes; the message says what to fix.
TEST_P(Settings, BadOrMissingSettingsChangeNothing) {
  const SettingsCase& c = GetParam();
  if (c.ini) configure(c.ini);
  inet::Outcome outcome = update();
  EXPECT_FALSE(outcome.updated);
  EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
  EXPECT_EQ(readFile(dir_ / "data/global.dat"), kOld);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Settings,
    ::testing::Values(
        SettingsCase{"no_settings_file", nullptr, "No high-score server is set up"},
        SettingsCase{"empty_url", "[inet]\nurl=\ntimeout=30\n", "No high-score server is set up"},
        SettingsCase{"plain_http_elsewhere", "url=http://scores.example.org/global.dat\n", "must start with https://"},
        SettingsCase{"other_scheme", "url=ftp://scores.example.org/global.dat\n", "must start with https://"},
        SettingsCase{"not_an_address", "url=global.dat\n", "is not a web address"},
        SettingsCase{"timeout_not_a_number", "url=https://scores.example.org/\ntimeout=soon\n", "timeout must be"},
        SettingsCase{"timeout_zero", "url=https://scores.example.org/\ntimeout=0\n", "timeout must be"},
        SettingsCase{"not_a_setting", "url https://scores.example.org/\n", "line 1 is not a setting"}),
    [](const auto& info) { return std::string(info.param.name); });

// Settings as any editor writes them, read the same whatever the locale: a byte-order mark, CRLF,
// names in capitals (under Turkish rules a locale makes I no i).
TEST(SettingsText, TakesAByteOrderMarkCrlfAndCapitalsInAnyLocale) {
  const char* const texts[] = {"\xEF\xBB\xBF[inet]\r\nurl=https://scores.example.org/\r\ntimeout=2\r\n",
                               "[INET]\nURL=https://scores.example.org/\nTIMEOUT=2\n"};
  for (const bool turkish : {false, true}) {
    // The first pass runs before the locale is touched. On a machine without a Turkish locale the
    // loop ends here, with that first pass still checked.
    if (turkish && !testsupport::useTurkishLocale()) break;
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(text) + (turkish ? " (tr_TR)" : ""));
      std::string error;
      const auto s = inet::parseSettings(text, "inet.ini", error);
      ASSERT_TRUE(s) << error;
      EXPECT_EQ(s->url, "https://scores.example.org/");
      EXPECT_EQ(s->timeoutSeconds, 2);
    }
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  testsupport::useCLocale();
}

TEST_F(GameFolder, NoDataFolderChangesNothing) {
  LoopbackServer server(routes());
  configure("url=" + server.url("/good") + "\n");
  // The server would deliver a good table, so the missing folder is the only reason to fail; the
  // update must not create it either.
  fs::remove_all(dir_ / "data");
  inet::Outcome outcome = update();
  EXPECT_FALSE(outcome.updated);
  EXPECT_NE(outcome.message.find("no data folder"), std::string::npos) << outcome.message;
  EXPECT_FALSE(fs::exists(dir_ / "data"));
}

// As the game's own writer does: the link stays, and the file it leads to is replaced whole.
TEST_F(GameFolder, ALinkedTableStaysALinkAndItsTargetIsReplaced) {
  LoopbackServer server(routes());
  configure("url=" + server.url("/good") + "\n");
  writeFile(dir_ / "shared.dat", kOld);
  fs::remove(dir_ / "data/global.dat");
  // A relative link is resolved from the folder it lies in: data/../shared.dat is shared.dat in
  // the game folder.
  fs::create_symlink("../shared.dat", dir_ / "data/global.dat");
  ASSERT_TRUE(update().updated);
  EXPECT_TRUE(fs::is_symlink(dir_ / "data/global.dat"));
  EXPECT_EQ(fs::read_symlink(dir_ / "data/global.dat"), "../shared.dat");
  EXPECT_EQ(readFile(dir_ / "shared.dat"), kNew);
  EXPECT_EQ(dataFiles(), std::vector<std::string>{"global.dat"}) << "no temporary file left";

  // Now the link leads nowhere. The update must report that and leave the link, not put a plain
  // file in its place.
  fs::remove(dir_ / "shared.dat");
  const inet::Outcome dangling = update();
  EXPECT_FALSE(dangling.updated);
  EXPECT_NE(dangling.message.find("link"), std::string::npos) << dangling.message;
  EXPECT_TRUE(fs::is_symlink(dir_ / "data/global.dat"));
}

TEST_F(GameFolder, ReplacementKeepsPermissions) {
  // Mode 0640 is neither the 0600 of a file from mkstemp nor the usual 0644, so it survives only
  // if the replacement takes it over from the old file.
  fs::permissions(dir_ / "data/global.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string error;
  ASSERT_TRUE(inet::replaceFileAtomically(dir_ / "data/global.dat",
                                          {reinterpret_cast<const unsigned char*>(kNew.data()), kNew.size()}, error))
      << error;
  // The mask leaves just the nine read, write and execute bits to compare.
  EXPECT_EQ(fs::status(dir_ / "data/global.dat").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(GameFolder, FailedReplacementLeavesNoTemporaryFile) {
  fs::remove(dir_ / "data/global.dat");
  // A file cannot be renamed over a folder, whatever rights the test runs with, so the replacement
  // is sure to fail.
  fs::create_directories(dir_ / "data/global.dat/inside");
  std::string error;
  EXPECT_FALSE(inet::replaceFileAtomically(dir_ / "data/global.dat",
                                           {reinterpret_cast<const unsigned char*>(kNew.data()), kNew.size()}, error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  EXPECT_EQ(dataFiles(), std::vector<std::string>{"global.dat"});
}

// A FIFO in place of the settings file is refused at once instead of waited on for ever.
TEST_F(GameFolder, ASettingsFileThatIsNoFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir_ / "inet.ini").c_str(), 0644), 0);
  const inet::Outcome outcome = update();
  EXPECT_FALSE(outcome.updated);
  EXPECT_NE(outcome.message.find("not a regular file"), std::string::npos) << outcome.message;
  EXPECT_EQ(readFile(dir_ / "data/global.dat"), kOld);
}

// What an update killed between writing and renaming left is removed by the next one; a file
// that only looks a little like it stays.
TEST_F(GameFolder, TemporaryFilesOfAStoppedUpdateAreRemoved) {
  LoopbackServer server(routes());
  configure("url=" + server.url("/good") + "\n");
  // The two names share their beginning and differ in the ending: six characters, as mkstemp fills
  // in, against the four of "keep". Only the first may be removed.
  writeFile(dir_ / "data/.global.dat.Ab12Cd", kNew.substr(0, 500));
  writeFile(dir_ / "data/.global.dat.keep", "mine");
  ASSERT_TRUE(update().updated);
  std::vector<std::string> left = dataFiles();
  // A dot sorts before g, which gives the order expected below.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".global.dat.keep", "global.dat"}));
}

// The sizes are written out as 1000, 1001 and 1002, so a change of the table size in the code
// shows up here.
TEST(TableFile, SizeAndCheckByte) {
  std::string zeros(1001, '\0');
  std::string wraps(1001, '\xff');  // sum 255000: low byte 0x18
  // 255000 is 996 * 256 + 24, and 24 is 0x18; a check that compared the full sum with the byte
  // would refuse this table.
  wraps.back() = '\x18';
  struct Row {
    const char* name;
    std::string bytes;
    bool valid;
  } rows[] = {
      {"valid", kNew, true},
      {"all zero", zeros, true},
      {"sum wraps", wraps, true},
      {"check off by one", damaged(), false},
      {"1000 bytes", kNew.substr(0, 1000), false},
      {"1002 bytes", kNew + '\0', false},
      {"empty", "", false},
  };
  // A failed row does not stop the loop, so its name is printed to tell which one it was.
  for (const Row& r : rows)
    EXPECT_EQ(inet::isTableFile({reinterpret_cast<const unsigned char*>(r.bytes.data()), r.bytes.size()}), r.valid)
        << r.name;
}

}  // namespace
