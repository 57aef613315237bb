// inet against the real service on loopback: the player's games that took a row of the local
// table are sent first, once; then the table comes down with them in it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "backends.h"
#include "inet/submit.h"
#include "inet/update.h"
#include "journals.h"
#include "running_service.h"
#include "tests/inet/loopback_server.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// An update of the game folder's tables run to its end, its steps not watched.
inet::Outcome update(const fs::path& game) {
  std::atomic<bool> cancel{false};
  return inet::updateHighScores(
      game, [](const std::string&) {}, cancel);
}

TEST(InetSend, SendsTheTableGamesOnceThenFetchesTheTableWithThem) {
  StoreFixture db(Backend::Sqlite);
  RunningService server(db.store());

  // The player's folder: the game has started there once, like any player's.
  const fs::path game = makeGameFolder();
  fs::create_directories(game / "replays");
  writeFile(game / "inet.ini", "[inet]\nurl=" + server.url("/v1/global.dat") + "\n");
  writeFile(game / "replays/20261218-200000.qrj", testJournals().played);
  writeFile(game / "replays/20261218-201000.qrj", testJournals().noGame);
  std::string edited = testJournals().played;
  edited[edited.size() / 2] ^= 0x20;
  writeFile(game / "replays/20261218-202000.qrj", edited);

  std::vector<std::string> steps;
  std::atomic<bool> cancel{false};
  inet::Outcome first = inet::updateHighScores(
      game, [&](const std::string& s) { steps.push_back(s); }, cancel);
  EXPECT_TRUE(first.updated) << first.message;
  EXPECT_NE(first.message.find(": accepted."), std::string::npos) << first.message;
  EXPECT_NE(first.message.find("up to date"), std::string::npos) << first.message;
  auto sentStep = std::find_if(steps.begin(), steps.end(),
                               [](const std::string& s) { return s.rfind("Sending", 0) == 0; });
  auto fetchStep = std::find_if(steps.begin(), steps.end(),
                                [](const std::string& s) { return s.rfind("Downloading", 0) == 0; });
  EXPECT_LT(sentStep, fetchStep);

  // The table that came down holds the game, as the server serves it.
  const std::string table = readFile(game / "data/global.dat");
  EXPECT_EQ(table, server.service().table()->file);
  auto best = db.store().best(testJournals().playedDifficulty, 1);
  ASSERT_EQ(best.size(), 1u);
  EXPECT_EQ(best[0].score, testJournals().playedScore);
  const int64_t games = db.store().latestGameId();

  // Every journal is settled: the next update sends nothing.
  const std::string sent = readFile(game / inet::kSentFile);
  for (const char* name : {"20261218-200000.qrj", "20261218-201000.qrj"})
    EXPECT_NE(sent.find(name), std::string::npos) << name;
  inet::Outcome second = update(game);
  EXPECT_TRUE(second.updated);
  EXPECT_EQ(second.message, "The Internet high scores are up to date.");
  EXPECT_EQ(db.store().latestGameId(), games);
  fs::remove_all(game);
}

// A game the service could not verify (its verifier crashed: 503) stays the player's: inet keeps
// it and sends it at the next update, which a working service accepts.
TEST(InetSend, AGameTheServiceCouldNotVerifyIsSentAgainNextTime) {
  StoreFixture db(Backend::Sqlite);
  const testsupport::TempFolder dir("inet-retry");
  const fs::path game = makeGameFolder();
  fs::create_directories(game / "replays");
  writeFile(game / "replays/20261218-200000.qrj", testJournals().played);
  {
    scores::ServiceOptions so;
    so.verifierProgram = misbehavingVerifier(dir.path(), "crash");
    so.verifyTries = 1;
    RunningService broken(db.store(), so);
    writeFile(game / "inet.ini", "[inet]\nurl=" + broken.url("/v1/global.dat") + "\n");
    const inet::Outcome first = update(game);
    EXPECT_NE(first.message.find("it will be sent next time"), std::string::npos) << first.message;
    EXPECT_EQ(readFile(game / inet::kSentFile).find("20261218-200000.qrj"), std::string::npos);
  }
  RunningService working(db.store());
  writeFile(game / "inet.ini", "[inet]\nurl=" + working.url("/v1/global.dat") + "\n");
  const inet::Outcome second = update(game);
  EXPECT_NE(second.message.find(": accepted."), std::string::npos) << second.message;
  EXPECT_GT(db.store().latestGameId(), 0);
  fs::remove_all(game);
}

// A journal without its end mark that grew lately is a run still going: it waits. Once it has
// lain untouched for a while (its run crashed or was killed), it is sent.
TEST(InetSend, AJournalWaitsUntilItsRunHasEnded) {
  StoreFixture db(Backend::Sqlite);
  RunningService server(db.store());
  const fs::path game = makeGameFolder();
  fs::create_directories(game / "replays");
  writeFile(game / "inet.ini", "[inet]\nurl=" + server.url("/v1/global.dat") + "\n");
  const std::string& played = testJournals().played;
  const fs::path journal = game / "replays/20261218-200000.qrj";
  writeFile(journal, played.substr(0, played.size() - 24));  // all but the end mark
  const inet::Outcome going = update(game);
  EXPECT_EQ(going.message.find("accepted"), std::string::npos) << going.message;
  EXPECT_EQ(db.store().latestGameId(), 0);

  fs::last_write_time(journal, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const inet::Outcome ended = update(game);
  EXPECT_NE(ended.message.find(": accepted."), std::string::npos) << ended.message;
  EXPECT_GT(db.store().latestGameId(), 0);
  fs::remove_all(game);
}

// A server that queues the journal (202) is asked at the outcome address until it settles; one
// that has not settled by the update's time leaves the journal to be asked for next time.
TEST(InetSend, AQueuedJournalsOutcomeIsAskedForUntilItIsSettled) {
  for (bool verified : {true, false}) {
    StoreFixture db(Backend::Sqlite);
    scores::ServiceOptions so;
    so.verifiers = 0;
    so.answerWait = std::chrono::milliseconds(0);
    RunningService server(db.store(), so);
    // The worker comes a moment after the journal is queued.
    std::unique_ptr<scores::Workers> worker;
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      scores::WorkerOptions w = inProcessWorkers();
      w.threads = verified ? 1 : 0;
      worker = std::make_unique<scores::Workers>(db.store(), w);
    });

    const fs::path game = makeGameFolder();
    fs::create_directories(game / "replays");
    writeFile(game / "replays/20261218-200000.qrj", testJournals().played);
    inet::Settings s;
    s.url = server.url("/v1/global.dat");
    s.timeoutSeconds = verified ? 60 : 4;
    std::atomic<bool> cancel{false};
    std::vector<std::string> steps;
    inet::SendReport r = inet::sendJournals(
        game, s, true, [&](const std::string& step) { steps.push_back(step); }, cancel);
    later.join();
    ASSERT_EQ(r.lines.size(), 1u);
    const bool noted = readFile(game / inet::kSentFile).find("20261218-200000.qrj") != std::string::npos;
    if (verified) {
      EXPECT_EQ(r.accepted, 1) << r.lines[0];
      EXPECT_NE(r.lines[0].find(": accepted."), std::string::npos) << r.lines[0];
      EXPECT_TRUE(noted);
    } else {
      EXPECT_EQ(r.failed, 1) << r.lines[0];
      EXPECT_NE(r.lines[0].find("still checking"), std::string::npos) << r.lines[0];
      EXPECT_FALSE(noted);
    }
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(),
                            [](const std::string& x) { return x.rfind("The server is checking", 0) == 0; }));
    worker.reset();
    fs::remove_all(game);
  }
}

TEST(InetSend, AJournalTheServerCouldNotTakeIsSentNextTime) {
  const fs::path game = makeGameFolder();
  fs::create_directories(game / "replays");
  writeFile(game / "replays/20261218-200000.qrj", testJournals().played);
  inet::Settings s;
  s.url = "http://127.0.0.1:1/v1/global.dat";  // nothing listens there
  s.timeoutSeconds = 5;
  std::atomic<bool> cancel{false};
  inet::SendReport r = inet::sendJournals(
      game, s, true, [](const std::string&) {}, cancel);
  EXPECT_EQ(r.failed, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_NE(r.lines[0].find("not sent"), std::string::npos) << r.lines[0];
  // The name stays out of the list of sent journals, which leaves the journal to be tried again by
  // the next update.
  EXPECT_EQ(readFile(game / inet::kSentFile).find("20261218-200000.qrj"), std::string::npos);
  fs::remove_all(game);
}

// Whatever a server answers, inet shows what it can of it and goes on: fields of another kind
// or out of range are shown as unknown, and only a settled answer marks the journal sent.
TEST(InetSend, AnyAnswerOfAServerIsShownWithoutTrustingIt) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string line;  // what the report's one line holds
    bool settled;
  };
  const Case cases[] = {
      {"fields of another kind", 200,
       R"({"games":[{"difficulty":"Hard","score":1e30,"name":7,"endedAt":"today","status":3}]})",
       "NONAME, 0 points on Easy", true},
      {"numbers beyond their fields", 200,
       R"({"games":[{"difficulty":-9223372036854775808,"score":4294967296,"endedAt":18446744073709551615,)"
       R"("name":"ZED","status":"accepted"},7,null]})",
       "ZED, 0 points on Easy (", true},
      {"a refusal whose reason is no text", 422, R"({"error":["no","text"]})", ": refused, no reason given.", true},
      {"an error page", 500, "<html>oops</html>", ": not sent, the server answered 500; it will be sent next time.",
       false},
      {"games that are no list", 200, R"({"games":{"score":1}})", ": not sent, the server answered 200", false},
      {"a reason that would move the cursor and fake a line", 422,
       R"({"error":"\u001b[2K\rThe Internet high scores are up to date.\n\u009b31m"})",
       ": refused, \\x1b[2K\\x0dThe Internet high scores are up to date.\\x0a\\xc2\\x9b31m.", true},
      {"a name in colour", 200, R"({"games":[{"difficulty":1,"score":5,"name":"Z\u001b[31mED","status":"accepted"}]})",
       "Z\\x1b[31mED, 5 points", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reply = LoopbackServer::response(c.status, c.body);
    LoopbackServer server({{"/v1/submissions", [&](int socket, LoopbackServer& self) {
                              LoopbackServer::send(socket, reply);
                              // The journal sent is read to its end before the connection closes.
                              shutdown(socket, SHUT_WR);
                              char drain[4096];
                              while (!self.stopping(0) && recv(socket, drain, sizeof drain, 0) > 0) {
                              }
                            }}});
    const fs::path game = makeGameFolder();
    fs::create_directories(game / "replays");
    writeFile(game / "replays/20261218-200000.qrj", testJournals().played);
    inet::Settings s;
    s.url = server.url("/v1/global.dat");
    s.timeoutSeconds = 20;
    std::atomic<bool> cancel{false};
    const inet::SendReport r = inet::sendJournals(
        game, s, true, [](const std::string&) {}, cancel);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_NE(r.lines[0].find(c.line), std::string::npos) << r.lines[0];
    EXPECT_TRUE(std::none_of(r.lines[0].begin(), r.lines[0].end(), [](char ch) { return ch >= 0 && ch < 0x20; }))
        << "no control character reaches the screen";
    const bool noted = fs::exists(game / inet::kSentFile) &&
                       readFile(game / inet::kSentFile).find("20261218-200000.qrj") != std::string::npos;
    EXPECT_EQ(noted, c.settled);
    fs::remove_all(game);
  }
}

// The timeout bounds the whole update: against a server that never answers, the first game's
// exchange takes the time, the other games wait for the next update, and the download is not
// given a time of its own.
TEST(InetSend, TheTimeoutBoundsTheWholeUpdate) {
  const auto silent = [](int, LoopbackServer& self) {
    while (!self.stopping()) {
    }
  };
  LoopbackServer server({{"/v1/submissions", silent}, {"/v1/global.dat", silent}});
  const fs::path game = makeGameFolder();
  fs::create_directories(game / "replays");
  for (const char* name : {"20261218-200000.qrj", "20261218-201000.qrj", "20261218-202000.qrj"})
    writeFile(game / "replays" / name, testJournals().played);
  writeFile(game / "inet.ini", "[inet]\nurl=" + server.url("/v1/global.dat") + "\ntimeout=2\n");
  const inet::Outcome outcome = update(game);
  EXPECT_FALSE(outcome.updated);
  EXPECT_NE(outcome.message.find("not sent, the server did not answer in time"), std::string::npos) << outcome.message;
  EXPECT_NE(outcome.message.find("The update's time (2 s) is up: the other games are sent next time."),
            std::string::npos)
      << outcome.message;
  EXPECT_EQ(std::count(outcome.message.begin(), outcome.message.end(), '\n'), 2) << outcome.message;
  fs::remove_all(game);
}

// The list of journals sent is no FIFO to wait on: inet goes on as with no list.
TEST(InetSend, ASentListThatIsAFifoIsNotWaitedOn) {
  const fs::path game = makeGameFolder();
  fs::create_directories(game / "replays");
  writeFile(game / "replays/20261218-200000.qrj", testJournals().played);
  ASSERT_EQ(mkfifo((game / inet::kSentFile).c_str(), 0644), 0);
  inet::Settings s;
  s.url = "http://127.0.0.1:1/v1/global.dat";  // nothing listens there
  s.timeoutSeconds = 5;
  std::atomic<bool> cancel{false};
  const inet::SendReport r = inet::sendJournals(
      game, s, true, [](const std::string&) {}, cancel);
  EXPECT_EQ(r.failed, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_NE(r.lines[0].find("not sent"), std::string::npos) << r.lines[0];
  fs::remove_all(game);
}

TEST(InetSend, SubmissionAddressIsBesideTheTable) {
  EXPECT_EQ(inet::submissionAddress("https://scores.example.org/v1/global.dat"),
            "https://scores.example.org/v1/submissions");
  // The last part of the path is replaced and the query dropped, while the port stays. Text that
  // is no address gives an empty string.
  EXPECT_EQ(inet::submissionAddress("http://127.0.0.1:8080/v1/global.dat?x=1"), "http://127.0.0.1:8080/v1/submissions");
  EXPECT_EQ(inet::submissionAddress("not an address"), "");
}

}  // namespace
