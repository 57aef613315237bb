// The service over HTTP on loopback, on both databases, with the real verifier process: what
// it accepts, everything it refuses (and that a refusal stores nothing), and the limits that
// keep one client from holding it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "backends.h"
#include "journals.h"
#include "loopback.h"
#include "persist/score_file_format.h"
#include "running_service.h"
#include "scores/service.h"
#include "tests/support/temp_folder.h"

namespace {

using Json = nlohmann::json;

// Compresses in a single deflate call, which can finish because the buffer has the size
// deflateBound gives, with 64 bytes to spare. The 16 added to the window bits of 15 selects the
// gzip wrapper instead of zlib's own; total_out then cuts the string to the bytes written.
std::string gzip(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// GetParam picks the database, so each test body runs once per backend. Checks such as
// latestGameId() == 0 rely on the fixture starting without games.
class ServiceTest : public testing::TestWithParam<Backend> {
 protected:
  StoreFixture db{GetParam()};
};

TEST_P(ServiceTest, APlayedGameReachesTheTableOnceAndItsJournalIsKept) {
  RunningService server(db.store());
  const std::string& journal = testJournals().played;
  const std::string blank = server.table();
  ASSERT_EQ(blank.size(), scoreFileSize);

  auto r = server.submit(journal);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  Json answer = Json::parse(r->body);
  ASSERT_FALSE(answer["games"].empty());
  for (const auto& g : answer["games"]) EXPECT_EQ(g["status"], "accepted");
  const Json first = answer["games"][0];
  const std::string hash = answer["journal"];

  const std::string table = server.table();
  EXPECT_NE(table, blank);
  HighScoreSet set;
  decodeScoreFile(
      std::span<const uint8_t, scoreFileSize>(reinterpret_cast<const uint8_t*>(table.data()), scoreFileSize), set);
  const HighScoreEntry& top = set[first["difficulty"].get<int>()].entries[0];
  EXPECT_EQ(top.score, first["score"].get<int>());

  auto page = server.client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find(std::to_string(first["score"].get<int>())), std::string::npos);
  EXPECT_NE(page->body.find("/v1/journals/" + hash), std::string::npos);

  auto kept = server.client().Get("/v1/journals/" + hash);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status, 200);
  EXPECT_EQ(kept->body, journal);
  auto unknown = server.client().Get("/v1/journals/" + std::string(64, '0'));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);

  // The same journal again (gzipped, this time) changes nothing.
  auto again = server.submit(gzip(journal), "gzip");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  const Json sameAgain = Json::parse(again->body);
  ASSERT_FALSE(sameAgain["games"].empty());
  for (const auto& g : sameAgain["games"]) EXPECT_EQ(g["status"], "already recorded");
  EXPECT_EQ(server.table(), table);
}

TEST_P(ServiceTest, TheTableFileIsCacheableWithItsETag) {
  RunningService server(db.store());
  auto r = server.client().Get("/v1/global.dat");
  ASSERT_TRUE(r);
  const std::string etag = r->get_header_value("ETag");
  EXPECT_FALSE(etag.empty());
  EXPECT_NE(r->get_header_value("Cache-Control").find("max-age"), std::string::npos);
  auto same = server.client().Get("/v1/global.dat", {{"If-None-Match", etag}});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 304);
  EXPECT_TRUE(same->body.empty());
  auto other = server.client().Get("/v1/global.dat", {{"If-None-Match", "\"something else\""}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  // A new game makes a new table and a new tag.
  ASSERT_EQ(server.submit(testJournals().played)->status, 200);
  auto changed = server.client().Get("/v1/global.dat", {{"If-None-Match", etag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_NE(changed->get_header_value("ETag"), etag);
}

// The compressed form is far below the 2 MB at which a plain body is refused, so a 413 for it has
// to come from the inflated size.
std::string gzipBomb() {
  // 64 MB of zeros inflate from about 64 KB.
  return gzip(std::string(64u << 20, '\0'));
}

TEST_P(ServiceTest, BadSubmissionsAreRefusedAndStoreNothing) {
  scores::ServiceOptions so;
  so.submissionsPerMinute = 1000;
  RunningService server(db.store(), so);
  const std::string& good = testJournals().played;
  auto edited = [&](size_t at) {
    std::string j = good;
    j[at] = static_cast<char>(j[at] ^ 0x01);
    return j;
  };
  std::mt19937 rng(11);
  std::string random(4096, '\0');
  for (char& c : random) c = static_cast<char>(rng());

  struct Case {
    const char* what;
    std::string body;
    std::string encoding;
    int status;
  };
  const std::vector<Case> cases = {
      {"an empty body", "", "", 400},
      {"random bytes", random, "", 422},
      {"a run that ended no game", testJournals().noGame, "", 422},
      {"the first byte changed", edited(0), "", 422},
      {"a byte of the header changed (another build)", edited(9), "", 422},
      {"a byte in the middle changed", edited(good.size() / 2), "", 422},
      {"the last byte changed", edited(good.size() - 1), "", 422},
      {"only the first half", good.substr(0, good.size() / 2), "", 422},
      {"more than 2 MB", std::string((2u << 20) + 1, 'x'), "", 413},
      {"a gzip bomb", gzipBomb(), "gzip", 413},
      {"gzip that is not", random, "gzip", 400},
  };
  for (const Case& c : cases) {
    auto r = server.submit(c.body, c.encoding);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    EXPECT_FALSE(Json::parse(r->body, nullptr, false).value("error", "").empty()) << c.what << ": " << r->body;
  }
  EXPECT_EQ(db.store().latestGameId(), 0);
  EXPECT_EQ(server.table(), RunningService(db.store()).table());
  // And the server still takes a good one afterwards.
  EXPECT_EQ(server.submit(good)->status, 200);
}

TEST_P(ServiceTest, AFloodFromOneAddressIsTurnedAway) {
  scores::ServiceOptions so;
  so.submissionsPerMinute = 3;
  RunningService server(db.store(), so);
  std::vector<int> statuses;
  for (int i = 0; i < 5; ++i) statuses.push_back(server.submit(testJournals().played)->status);
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 429, 429}));
  auto r = server.submit("x");
  ASSERT_TRUE(r);
  EXPECT_GT(std::atoi(r->get_header_value("Retry-After").c_str()), 0);
  // Reading is not limited.
  EXPECT_EQ(server.table().size(), scoreFileSize);
}

// With no worker in the instance, the answer is 202 and the outcome address; a worker of another
// instance settles it, and the address (and a submission waiting on it) gives the outcome.
TEST_P(ServiceTest, AJournalNotVerifiedWithinTheWaitIsAnswered202AndItsOutcomeAddressTells) {
  scores::ServiceOptions so;
  so.verifiers = 0;
  so.answerWait = std::chrono::milliseconds(300);
  RunningService server(db.store(), so);
  const std::string& journal = testJournals().played;
  auto queued = server.submit(journal);
  ASSERT_TRUE(queued);
  ASSERT_EQ(queued->status, 202) << queued->body;
  const std::string where = queued->get_header_value("Location");
  EXPECT_EQ(where, "/v1/submissions/" + scores::journalHash(journal));
  EXPECT_EQ(Json::parse(queued->body)["state"], "queued");
  EXPECT_EQ(server.client().Get(where)->status, 202);
  EXPECT_EQ(server.submit(journal)->status, 202) << "sent again while queued";
  EXPECT_EQ(server.client().Get("/v1/submissions/" + std::string(64, 'a'))->status, 404);
  EXPECT_EQ(db.store().latestGameId(), 0);

  scores::Workers elsewhere(db.store(), inProcessWorkers());
  int status = 0;
  std::string body;
  for (int i = 0; i < 600 && (status == 0 || status == 202); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto r = server.client().Get(where);
    status = r ? r->status : 0;
    body = r ? r->body : "";
  }
  ASSERT_EQ(status, 200) << body;
  const Json outcome = Json::parse(body);
  ASSERT_FALSE(outcome["games"].empty());
  for (const auto& g : outcome["games"]) EXPECT_EQ(g["status"], "accepted");
  const int64_t games = db.store().latestGameId();
  EXPECT_GT(games, 0);
  auto again = server.submit(journal);
  ASSERT_EQ(again->status, 200);
  const Json sameAgain = Json::parse(again->body);
  ASSERT_FALSE(sameAgain["games"].empty());
  for (const auto& g : sameAgain["games"]) EXPECT_EQ(g["status"], "already recorded");
  EXPECT_EQ(db.store().latestGameId(), games);

  // A submission that waits long enough gets its answer from the other instance's worker.
  so.answerWait = std::chrono::seconds(60);
  RunningService patient(db.store(), so);
  auto refused = patient.submit(testJournals().noGame);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422) << refused->body;
  EXPECT_EQ(patient.client().Get("/v1/submissions/" + scores::journalHash(testJournals().noGame))->status, 422);
}

// Past the limit of journals waiting for their replay, a new journal is turned away and nothing
// of it is kept; known journals still get their answers, and a settled job frees its place.
TEST_P(ServiceTest, AFullQueueTurnsNewJournalsAwayButAnswersKnownOnes) {
  scores::ServiceOptions so;
  so.submissionsPerMinute = 1000;
  ASSERT_EQ(RunningService(db.store(), so).submit(testJournals().played)->status, 200);

  so.verifiers = 0;
  so.answerWait = std::chrono::milliseconds(0);
  so.queueLimit = 2;
  RunningService server(db.store(), so);
  std::mt19937 rng(3);
  auto junk = [&] {
    std::string j(300, '\0');
    for (char& c : j) c = static_cast<char>(rng());
    return j;
  };
  const std::string first = junk(), second = junk(), third = junk();
  EXPECT_EQ(server.submit(first)->status, 202);
  EXPECT_EQ(server.submit(second)->status, 202);

  auto full = server.submit(third);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 503) << full->body;
  EXPECT_GT(std::atoi(full->get_header_value("Retry-After").c_str()), 0);
  const Json why = Json::parse(full->body, nullptr, false);
  EXPECT_EQ(why.value("accepted", true), false) << full->body;
  EXPECT_NE(why.value("error", "").find("waiting"), std::string::npos) << full->body;
  EXPECT_EQ(server.submit(gzip(third), "gzip")->status, 503);
  EXPECT_FALSE(db.store().jobOutcome(scores::journalHash(third))) << "a journal turned away is not kept";
  EXPECT_EQ(server.client().Get("/v1/submissions/" + scores::journalHash(third))->status, 404);
  EXPECT_EQ(db.store().jobsWaiting(), 2);

  // Journals the service knows get their answers as before.
  auto recorded = server.submit(testJournals().played);
  ASSERT_EQ(recorded->status, 200) << recorded->body;
  const Json recordedAnswer = Json::parse(recorded->body);
  ASSERT_FALSE(recordedAnswer["games"].empty());
  for (const auto& g : recordedAnswer["games"]) EXPECT_EQ(g["status"], "already recorded");
  EXPECT_EQ(server.submit(first)->status, 202) << "a queued journal sent again";

  // A worker settles (refuses) both: their places are free again.
  scores::Workers elsewhere(db.store(), inProcessWorkers());
  for (int i = 0; i < 1200 && db.store().jobsWaiting() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(db.store().jobsWaiting(), 0);
  EXPECT_EQ(server.submit(first)->status, 422) << "a refused journal sent again";
  EXPECT_NE(server.submit(third)->status, 503);
  EXPECT_TRUE(db.store().jobOutcome(scores::journalHash(third)));
}

TEST_P(ServiceTest, TheSameJournalSentFromManyClientsAtOnceIsStoredOnce) {
  scores::ServiceOptions so;
  so.submissionsPerMinute = 1000;
  so.verifiers = 4;
  RunningService server(db.store(), so);
  std::vector<std::thread> clients;
  std::vector<int> statuses(8);
  for (size_t i = 0; i < statuses.size(); ++i)
    clients.emplace_back([&, i] { statuses[i] = server.submit(testJournals().played)->status; });
  for (auto& t : clients) t.join();
  EXPECT_EQ(statuses, std::vector<int>(statuses.size(), 200));
  auto games = db.store().gamesOfJournal(scores::journalHash(testJournals().played));
  ASSERT_TRUE(games);
  EXPECT_EQ(db.store().latestGameId(), static_cast<int64_t>(games->size()));
  EXPECT_EQ(db.store().jobOutcome(scores::journalHash(testJournals().played))->tries, 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, ServiceTest, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

// ---- The queue's announcements (PostgreSQL makes them) ----

// The database's listening connections (their pids), as pg_stat_activity shows them.
std::set<std::string> listeningConnections(const std::string& url) {
  std::set<std::string> pids;
  PGconn* c = PQconnectdb(url.c_str());
  PGresult* r = PQexec(c, "SELECT pid FROM pg_stat_activity WHERE query LIKE 'LISTEN %'");
  for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) pids.insert(PQgetvalue(r, i, 0));
  PQclear(r);
  PQfinish(c);
  return pids;
}

// One instance takes the submissions and verifies none; a --worker process verifies. Both look
// at the queue themselves only every ten minutes, so only the database's announcements can
// carry a job to the worker and its outcome back within the submission's wait. A listening
// connection that is cut is opened again, and the announcements carry on.
TEST(Announcements, AnotherInstancesWorkerTakesTheJobAndTheOutcomeComesBackAtOnce) {
  StoreFixture db(Backend::Postgres);
  const std::string url = db.programOptions()[1];
  const pid_t worker = startScoresProgram({"--worker", "--quiet", "--verifiers", "1", "--fallback-poll-seconds", "600",
                                           "--game", QUORIX_GAME_FOLDER, "--verifier", QUORIX_SCORES_VERIFIER,
                                           "--database", url});
  ASSERT_GE(worker, 0);
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stop{worker};

  scores::ServiceOptions so;
  so.submissionsPerMinute = 1000;
  so.verifiers = 0;
  so.answerWait = std::chrono::seconds(120);
  so.fallbackPoll = std::chrono::seconds(600);
  RunningService server(db.store(), so);
  // The first submission lets both instances start listening; the second finds the worker idle.
  auto refused = server.submit(testJournals().noGame);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422) << refused->body;
  auto accepted = server.submit(testJournals().played);
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->status, 200) << accepted->body;
  const Json acceptedAnswer = Json::parse(accepted->body);
  ASSERT_FALSE(acceptedAnswer["games"].empty());
  for (const auto& g : acceptedAnswer["games"]) EXPECT_EQ(g["status"], "accepted");

  const std::set<std::string> before = listeningConnections(url);
  ASSERT_EQ(before.size(), 2u) << "one listening connection per instance";
  PGconn* c = PQconnectdb(url.c_str());
  PQclear(PQexec(c, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE 'LISTEN %'"));
  PQfinish(c);
  std::set<std::string> after;
  for (int i = 0; i < 600; ++i) {
    after = listeningConnections(url);
    if (after.size() == 2 &&
        std::none_of(after.begin(), after.end(), [&](const std::string& p) { return before.count(p); }))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(after.size(), 2u);
  for (const std::string& p : after) EXPECT_FALSE(before.count(p)) << "connection " << p << " was cut";
  std::string junk(500, 'q');
  auto again = server.submit(junk);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 422) << again->body;
}

// ---- The connection limits (one database is enough: they act before any record) ----

class LimitsTest : public testing::Test {
 protected:
  StoreFixture db{Backend::Sqlite};
};

TEST_F(LimitsTest, AClientThatTricklesItsRequestIsDropped) {
  scores::ServerOptions o;
  o.requestDeadline = std::chrono::seconds(2);
  o.ioTimeout = std::chrono::seconds(10);
  RunningService server(db.store(), {}, o);
  const std::string request = "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" +
                              std::string(100000, 'x');
  for (bool inBody : {false, true}) {
    int s = connectTo(server.port());
    ASSERT_GE(s, 0);
    size_t at = 0;
    if (inBody) {
      const size_t head = request.find("\r\n\r\n") + 4;
      ASSERT_EQ(send(s, request.data(), head, MSG_NOSIGNAL), static_cast<ssize_t>(head));
      at = head;
    }
    // One byte every 200 ms, each well inside the wait for a single byte: only the deadline for
    // the whole request can end it. Give up (and fail) after 20 s.
    bool dropped = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!dropped && std::chrono::steady_clock::now() < giveUp && at < request.size()) {
      dropped = send(s, request.data() + at, 1, MSG_NOSIGNAL) != 1;
      ++at;
      char c;
      dropped = dropped || recv(s, &c, 1, MSG_DONTWAIT) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(dropped) << (inBody ? "in the body" : "in the head");
    close(s);
  }
  EXPECT_EQ(server.table().size(), scoreFileSize);
}

// With a single I/O thread, clients that stall mid-request, do not read their answers or
// sit idle between requests hold nothing from others: everyone else is still answered.
TEST_F(LimitsTest, StalledClientsHoldNoPlaceFromOthers) {
  scores::ServerOptions o;
  o.ioThreads = 1;
  o.requestDeadline = std::chrono::seconds(60);  // the stalled clients stay for the whole test
  o.ioTimeout = std::chrono::seconds(60);
  o.idleTimeout = std::chrono::seconds(60);
  RunningService server(db.store(), {}, o);
  std::vector<int> stalled;
  // Half a request head; a submission's head and the first bytes of its body.
  for (const std::string& part : {std::string("GET /v1/global.dat HTTP/1.1\r\nHo"),
                                  std::string("POST /v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Length: "
                                              "100000\r\n\r\nQRJ")}) {
    const int s = connectTo(server.port());
    ASSERT_GE(s, 0);
    ASSERT_TRUE(sendAll(s, part));
    stalled.push_back(s);
  }
  // A kept-alive client quiet after its first answer.
  {
    const int s = connectTo(server.port());
    ASSERT_GE(s, 0);
    ASSERT_TRUE(sendAll(s, "GET /v1/global.dat HTTP/1.1\r\nHost: x\r\n\r\n"));
    const timeval wait{10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char c;
    ASSERT_EQ(recv(s, &c, 1, 0), 1) << "no answer to the kept-alive client";
    stalled.push_back(s);
  }
  // A client that asks again and again and reads nothing: once the server can no longer hand it
  // answers it stops reading its requests, which is when sending them no longer goes through.
  {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(server.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    size_t sent = 0;
    auto lastSent = std::chrono::steady_clock::now();
    const auto giveUp = lastSent + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() - lastSent < std::chrono::milliseconds(500)) {
      ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the server kept reading " << sent << " bytes";
      const ssize_t n = send(s, many.data(), many.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        lastSent = std::chrono::steady_clock::now();
      } else {
        ASSERT_TRUE(n < 0 && errno == EAGAIN) << std::strerror(errno);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    stalled.push_back(s);
  }
  for (int i = 0; i < 20; ++i) {
    httplib::Client c("127.0.0.1", server.port());
    c.set_read_timeout(10);
    auto r = c.Get("/v1/global.dat");
    ASSERT_TRUE(r) << "request " << i << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.size(), scoreFileSize);
  }
  for (int s : stalled) close(s);
}

TEST_F(LimitsTest, ABodyCutShortIsRefusedAndTheServerGoesOn) {
  RunningService server(db.store());
  int s = connectTo(server.port());
  const std::string head = "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n";
  const std::string part = testJournals().played.substr(0, 100);
  send(s, head.data(), head.size(), MSG_NOSIGNAL);
  send(s, part.data(), part.size(), MSG_NOSIGNAL);
  shutdown(s, SHUT_WR);
  char buf[512];
  while (recv(s, buf, sizeof buf, 0) > 0) {
  }
  close(s);
  EXPECT_EQ(db.store().latestGameId(), 0);
  EXPECT_EQ(server.table().size(), scoreFileSize);
}

// A verifier that crashes, hangs, floods its output or answers nonsense is the service's fault,
// never the journal's: 503 with Retry-After, nothing stored, and nothing kept, so the same journal
// is verified again when it comes back. Only a replay that runs out of its CPU time is refused.
TEST_F(LimitsTest, AMisbehavingVerifierIsTheServicesFaultNeverARefusal) {
  const testsupport::TempFolder dir("verifiers");
  // The spinning one has wall time enough to use up its CPU second on a busy machine.
  const struct {
    const char* how;
    int status;
    double wallSeconds;
  } cases[] = {{"missing", 503, 3}, {"crash", 503, 3},   {"hang", 503, 3},
               {"babble", 503, 3},  {"garbage", 503, 3}, {"spin", 422, 60}};
  for (const auto& c : cases) {
    StoreFixture fresh(Backend::Sqlite);
    {
      scores::ServiceOptions so;
      // "missing": a verifier that cannot start at all (its program is not there).
      so.verifierProgram = std::string(c.how) == "missing" ? (dir.path() / "no-verifier").string()
                                                           : misbehavingVerifier(dir.path(), c.how);
      so.limits.cpuSeconds = 1;
      so.limits.wallSeconds = c.wallSeconds;
      so.verifyTries = 1;
      RunningService server(fresh.store(), so);
      auto r = server.submit(testJournals().played);
      ASSERT_TRUE(r) << c.how;
      // A verifier that outlasts the submission's wait (the spinning one on a busy machine) is
      // answered 202: its outcome comes at the address given, as a client asks for it.
      const std::string where = r->get_header_value("Location");
      for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
           r && r->status == 202 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        r = server.client().Get(where);
      }
      ASSERT_TRUE(r) << c.how;
      EXPECT_EQ(r->status, c.status) << c.how << ": " << r->body;
      if (c.status == 503) {
        EXPECT_TRUE(r->has_header("Retry-After")) << c.how;
      }
      EXPECT_EQ(server.table().size(), scoreFileSize) << c.how;
    }
    EXPECT_EQ(fresh.store().latestGameId(), 0) << c.how;
    RunningService working(fresh.store());
    auto again = working.submit(testJournals().played);
    ASSERT_TRUE(again) << c.how;
    EXPECT_EQ(again->status, c.status == 503 ? 200 : 422) << c.how << ": " << again->body;
  }
}

}  // namespace

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the program on any free port with its log in dir/log; 0 if it did not say where it
// listens.
int startProgram(const std::filesystem::path& dir, const std::vector<std::string>& extra, pid_t& pid) {
  const std::string log = (dir / "log").string();
  std::vector<std::string> args = {"--listen", "127.0.0.1:0",      "--data",     (dir / "db").string(),
                                   "--game",   QUORIX_GAME_FOLDER, "--verifier", QUORIX_SCORES_VERIFIER};
  args.insert(args.end(), extra.begin(), extra.end());
  pid = startScoresProgram(std::move(args), log);
  if (pid < 0) return 0;
  for (int i = 0; i < 300; ++i) {
    const std::string text = readText(log);
    const size_t at = text.find("listening on http://127.0.0.1:");
    if (at != std::string::npos) return std::atoi(text.c_str() + at + 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

// The program as an operator runs it: its start line, a log line per request, a clean stop on
// SIGTERM, and clear refusals of a bad command line.
TEST(Program, ServesLogsEachRequestAndStopsCleanlyOnSigterm) {
  const testsupport::TempFolder folder("scores-program");
  const std::filesystem::path& dir = folder.path();
  const std::string log = (dir / "log").string();
  auto readLog = [&] { return readText(log); };
  pid_t pid = 0;
  const int port = startProgram(dir, {}, pid);
  ASSERT_GT(pid, 0);
  ASSERT_GT(port, 0) << readLog();
  httplib::Client c("127.0.0.1", port);
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  auto missing = c.Get("/no/such/page");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = readLog();
  EXPECT_NE(text.find("127.0.0.1 GET / 200"), std::string::npos) << text;
  EXPECT_NE(text.find("127.0.0.1 GET /no/such/page 404"), std::string::npos) << text;
  EXPECT_NE(text.find("stopped"), std::string::npos) << text;
}

// A SIGTERM that comes while the program is still starting (its check of the known game is slow
// here, as on a busy machine) stops it cleanly once it is up, as a worker and as a server.
TEST(Program, ASigtermDuringTheStartStopsItCleanly) {
  const testsupport::TempFolder folder("scores-program-start");
  const std::filesystem::path slow = folder.path() / "slow-verifier";
  std::ofstream(slow) << "#!/bin/sh\n[ \"$1\" = --rules-version ] || /bin/sleep 1\nexec " QUORIX_SCORES_VERIFIER
                         " \"$@\"\n";
  std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
  const struct {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {{"a worker", {"--worker", "--verifiers", "1"}}, {"a server", {"--listen", "127.0.0.1:0"}}};
  for (const auto& c : cases) {
    const std::string log = (folder.path() / (std::string(c.what) + ".log")).string();
    std::vector<std::string> args = {
        "--data", (folder.path() / "db").string(), "--game", QUORIX_GAME_FOLDER, "--verifier", slow.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const pid_t pid = startScoresProgram(args, log);
    ASSERT_GT(pid, 0) << c.what;
    // Its verifiers are found: the check of the known game comes next.
    for (int i = 0; i < 3000 && readText(log).find("verifying rules") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": " << status << "\n" << readText(log);
    EXPECT_NE(readText(log).find("stopped"), std::string::npos) << c.what << ": " << readText(log);
  }
}

// Many clients asking at once for a single place: threads wait their turn when SIGTERM comes,
// and the program still stops, cleanly.
TEST(Program, StopsCleanlyOnSigtermWithThreadsWaitingTheirTurn) {
  const testsupport::TempFolder folder("scores-program-busy");
  pid_t pid = 0;
  const int port = startProgram(folder.path(), {"--io-threads", "1", "--quiet"}, pid);
  ASSERT_GT(pid, 0);
  ASSERT_GT(port, 0) << readText((folder.path() / "log").string());
  std::atomic<int> answered{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < 32; ++i)
    clients.emplace_back([&] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_read_timeout(30);
      while (!stop) {
        auto r = c.Get("/v1/global.dat");
        if (!r) break;
        ++answered;
      }
    });
  for (int i = 0; i < 3000 && answered < 2000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(answered, 2000);
  kill(pid, SIGTERM);
  int status = 0;
  const pid_t ended = waitpid(pid, &status, 0);
  stop = true;
  for (auto& t : clients) t.join();
  ASSERT_EQ(ended, pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(readText((folder.path() / "log").string()).find("stopped"), std::string::npos);
}

// The server replays the known game it ships before it serves, and does not start, saying why,
// when that fails: every player's journal would fail the same way.
TEST(Program, RefusesToStartWhenItCannotReplayItsKnownGame) {
  namespace fs = std::filesystem;
  const testsupport::TempFolder dir("known-game");
  // The game folder without one of the pictures every game loads.
  const fs::path lacking = dir.path() / "lacking";
  fs::create_directories(lacking / "data");
  for (const auto& e : fs::directory_iterator(QUORIX_GAME_FOLDER))
    if (e.path().filename() != "data") fs::create_symlink(e.path(), lacking / e.path().filename());
  for (const auto& e : fs::directory_iterator(fs::path(QUORIX_GAME_FOLDER) / "data"))
    if (e.path().filename() != "Blocks.bmp") fs::create_symlink(e.path(), lacking / "data" / e.path().filename());
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"no known game", {"--known-game", (dir.path() / "none.qrj").string()}, "known game"},
      {"a verifier that fails", {"--verifier", "/bin/false"}, "cannot replay the known game"},
      {"a game folder that lacks a picture", {"--game", lacking.string()}, "cannot replay the known game"},
  };
  for (const auto& c : cases) {
    const std::string log = (dir.path() / "log").string();
    std::vector<std::string> args = {"--listen", "127.0.0.1:0",     "--data", (dir.path() / "db").string(),
                                     "--game",   QUORIX_GAME_FOLDER};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const pid_t pid = startScoresProgram(args, log);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what;
    const std::string said = readText(log);
    EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(said.find("listening"), std::string::npos) << c.what << ": " << said;
  }
}

// An instance killed outright leaves its game folder; the next instance to start removes it.
TEST(Program, AKilledInstancesGameFolderGoesAtTheNextStart) {
  namespace fs = std::filesystem;
  const testsupport::TempFolder dir("stale-folder");
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  pid_t killed = -1, next = -1;
  ASSERT_GT(startProgram(dir.path() / "a", {}, killed), 0);
  fs::path left;
  for (const auto& e : fs::directory_iterator("/tmp"))
    if (e.path().filename().string().rfind("quorix-scores-game-", 0) == 0 &&
        readText((e.path() / "owner").string()) == std::to_string(killed) + "\n")
      left = e.path();
  ASSERT_FALSE(left.empty()) << "no game folder names the instance";
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  ASSERT_TRUE(fs::exists(left));
  ASSERT_GT(startProgram(dir.path() / "b", {}, next), 0);
  EXPECT_FALSE(fs::exists(left));
  kill(next, SIGTERM);
  int status = 0;
  waitpid(next, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Program, RefusesABadCommandLine) {
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"--help", 0, "--listen HOST:PORT"},
      {"--version", 0, "quorix-scores 1."},
      {"--listen nowhere", 2, "HOST:PORT"},
      {"--verifiers -1", 2, "not a sensible value"},
      {"--queue-limit 0", 2, "not a sensible value"},
      {"--io-threads 0", 2, "not a sensible value"},
      {"--worker --verifiers 0", 2, "--worker needs"},
      {"--frobnicate", 2, "unknown option"},
      {"--game /nonexistent --listen 127.0.0.1:0", 1, "no game folder"},
  };
  for (const Case& c : cases) {
    const std::string cmd = std::string("'") + QUORIX_SCORES_PROGRAM + "' " + c.args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
  }
}

}  // namespace
