// The HTTP front as an attacker and as odd clients meet it, on real sockets to the real server:
// what cannot be parsed or is too large is refused and the connection closed (so nothing that
// follows is served as a request), HTTP/1.0 and 1.1 keep-alive as each version says, slow and
// idle clients that hold nothing from a new one, a header bomb that costs the server no memory,
// and a request log no client can write lines or terminal escapes into.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends.h"
#include "loopback.h"
#include "persist/score_file_format.h"
#include "running_service.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the server sends until it closes the connection (closed: true) or is quiet for `quiet`.
struct Received {
  std::string text;
  bool closed = false;
};
Received receive(int s, std::chrono::milliseconds quiet = std::chrono::milliseconds(3000)) {
  Received r;
  char buf[65536];
  for (;;) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return r;
    const ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) {
      r.closed = true;
      return r;
    }
    r.text.append(buf, static_cast<size_t>(n));
  }
}

int statusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}
int answersIn(const std::string& text) {
  int n = 0;
  for (size_t at = text.find("HTTP/1.1 "); at != std::string::npos; at = text.find("HTTP/1.1 ", at + 1)) ++n;
  return n;
}

class FrontTest : public testing::Test {
 protected:
  StoreFixture db{Backend::Sqlite};
};

// Each request on a connection of its own: its answer, and whether the connection was closed
// after it (every refusal of what could not be read whole or trusted closes it).
TEST_F(FrontTest, WhatCannotBeParsedOrIsTooLargeIsRefusedAndClosed) {
  RunningService server(db.store());
  const std::string get = "GET /v1/global.dat HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"a plain request", get + "\r\n", 200, false},
      {"a head over the limit", get + "X-Big: " + std::string(40000, 'a') + "\r\n\r\n", 431, true},
      {"many small headers over the limit",
       get +
           [] {
             std::string h;
             for (int i = 0; i < 4000; ++i) h += "X-" + std::to_string(i) + ": yes\r\n";
             return h;
           }() +
           "\r\n",
       431, true},
      {"a request line over the limit", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414, true},
      {"a target over the limit in a head within it", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       414, true},
      {"two Content-Length headers",
       "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 400, true},
      {"two lengths in one header", "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Length: 3, 3\r\n\r\nabc", 400,
       true},
      {"two different lengths",
       "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nabc", 400, true},
      {"a negative length", "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\nabc", 400, true},
      {"a length and chunks",
       "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400, true},
      {"a transfer coding that is not chunked",
       "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\nabc", 400, true},
      {"a length over the body limit", "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Length: 3000000\r\n\r\n",
       413, true},
      {"a body coding not taken",
       "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Encoding: br\r\nContent-Length: 3\r\n\r\nabc", 415, true},
      {"HTTP/1.1 without Host", "GET /v1/global.dat HTTP/1.1\r\n\r\n", 400, true},
      {"two Host headers", get + "Host: y\r\n\r\n", 400, true},
      {"another version", "GET /v1/global.dat HTTP/2.0\r\nHost: x\r\n\r\n", 505, true},
      {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03garbage\r\n\r\n", 22), 400, true},
      {"a line that is not a request", "HELLO\r\n\r\n", 400, true},
      {"an unknown page", "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n", 404, false},
      {"a method the page does not take", "DELETE /v1/global.dat HTTP/1.1\r\nHost: x\r\n\r\n", 405, false},
      {"the absolute form", "GET http://x/v1/global.dat HTTP/1.1\r\nHost: x\r\n\r\n", 200, false},
  };
  for (const Case& c : cases) {
    const int s = connectTo(server.port());
    ASSERT_GE(s, 0);
    sendAll(s, c.request);
    const Received r = receive(s, std::chrono::milliseconds(1500));
    close(s);
    EXPECT_EQ(statusOf(r.text), c.status) << c.what << ": " << r.text.substr(0, 200);
    EXPECT_EQ(r.closed, c.closed) << c.what;
    EXPECT_EQ(r.text.find("Connection: close") != std::string::npos, c.closed) << c.what;
    EXPECT_EQ(answersIn(r.text), 1) << c.what;
  }
  EXPECT_EQ(server.table().size(), scoreFileSize);
}

// A refusal that leaves a body unread closes the connection: the body, which here is a request
// of its own, is never served (behind a proxy that keeps connections, it would be a request
// smuggled past it).
TEST_F(FrontTest, ABodyLeftUnreadIsNeverTakenForTheNextRequest) {
  scores::ServiceOptions so;
  so.submissionsPerMinute = 1;
  so.verifiers = 0;
  so.answerWait = std::chrono::milliseconds(0);
  RunningService server(db.store(), so);
  const std::string smuggled = "GET /v1/global.dat HTTP/1.1\r\nHost: x\r\n\r\n";
  auto post = [&](size_t length, const std::string& body) {
    return "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + body;
  };
  // The first submission of the minute is taken (queued: 202); the second is over the rate.
  {
    const int s = connectTo(server.port());
    sendAll(s, post(300, std::string(300, 'q')));
    const Received r = receive(s, std::chrono::milliseconds(1500));
    close(s);
    ASSERT_EQ(statusOf(r.text), 202) << r.text;
  }
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {
      {"over the rate (429)", post(smuggled.size(), smuggled), 429},
      {"too large by its length (413)", post(3u << 20, smuggled), 413},
  };
  for (const Case& c : cases) {
    const int s = connectTo(server.port());
    ASSERT_GE(s, 0);
    sendAll(s, c.request);
    sendAll(s, smuggled);  // and once more after the body, as a client that keeps going would
    const Received r = receive(s);
    close(s);
    EXPECT_EQ(statusOf(r.text), c.status) << c.what << ": " << r.text;
    EXPECT_EQ(answersIn(r.text), 1) << c.what << ": " << r.text;
    EXPECT_TRUE(r.closed) << c.what;
  }
}

// Behind a proxy the service trusts, the per-address limit counts the address the proxy names;
// from anyone else that header changes nothing.
TEST_F(FrontTest, OnlyATrustedProxyNamesTheClientsAddress) {
  for (const bool trusted : {true, false}) {
    scores::ServiceOptions so;
    so.submissionsPerMinute = 1;
    so.verifiers = 0;
    so.answerWait = std::chrono::milliseconds(0);
    scores::ServerOptions ho;
    if (trusted) ho.trustedProxies = {"127.0.0.1"};
    RunningService server(db.store(), so, ho);
    std::vector<int> statuses;
    for (const char* from : {"192.0.2.1", "192.0.2.2", "192.0.2.1"}) {
      const std::string body(200, static_cast<char>('a' + statuses.size()));
      const int s = connectTo(server.port());
      sendAll(s, "POST /v1/submissions HTTP/1.1\r\nHost: x\r\nX-Real-IP: " + std::string(from) +
                     "\r\nConnection: close\r\nContent-Length: 200\r\n\r\n" + body);
      statuses.push_back(statusOf(receive(s, std::chrono::milliseconds(1500)).text));
      close(s);
    }
    const std::vector<int> expected = trusted ? std::vector<int>{202, 202, 429} : std::vector<int>{202, 429, 429};
    EXPECT_EQ(statuses, expected) << (trusted ? "trusted" : "not trusted");
  }
}

// A database that cannot be reached is the service's fault, not the client's, and not for good:
// every answer that needs it is 503 with Retry-After (the table is still served from memory),
// and once the database is back the same requests get their real answers.
TEST(DatabaseOutage, IsAnswered503WithRetryAfterAndTheServiceRecovers) {
  StoreFixture db(Backend::Postgres);
  scores::ServiceOptions so;
  so.verifiers = 0;
  so.answerWait = std::chrono::milliseconds(0);
  RunningService server(db.store(), so);
  ASSERT_EQ(server.table().size(), scoreFileSize);
  const std::string url = db.programOptions()[1];
  const std::string name = url.substr(url.find("@/") + 2, url.find('?') - url.find("@/") - 2);
  auto admin = [&](const std::string& sql) {
    PGconn* c = PQconnectdb((url.substr(0, url.find("@/") + 2) + "postgres" + url.substr(url.find('?'))).c_str());
    PQclear(PQexec(c, sql.c_str()));
    PQfinish(c);
  };
  const std::string unknown(64, '0');
  struct Case {
    const char* what;
    std::function<httplib::Result()> ask;
    int usual;
  };
  const std::vector<Case> cases = {
      {"a journal", [&] { return server.client().Get("/v1/journals/" + unknown); }, 404},
      {"an outcome", [&] { return server.client().Get("/v1/submissions/" + unknown); }, 404},
      {"a submission", [&] { return server.submit(std::string(300, 'z')); }, 202},
  };
  admin("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
  admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name + "'");
  for (const Case& c : cases) {
    auto r = c.ask();
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 503) << c.what << ": " << r->body;
    EXPECT_GT(std::atoi(r->get_header_value("Retry-After").c_str()), 0) << c.what;
  }
  EXPECT_EQ(server.table().size(), scoreFileSize) << "the table is served from memory";
  admin("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
  for (const Case& c : cases) {
    auto r = c.ask();
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.usual) << c.what << " once the database is back: " << r->body;
  }
}

// HTTP/1.1 keeps a connection unless told to close; HTTP/1.0 only when asked to keep it, and
// then says so. No answer announces a Keep-Alive limit.
TEST_F(FrontTest, KeepAliveIsAsEachVersionSays) {
  RunningService server(db.store());
  struct Case {
    const char* what;
    std::string request;
    bool kept;
    const char* says;  // in the answer's head
  };
  const std::vector<Case> cases = {
      {"1.1", "GET /v1/global.dat HTTP/1.1\r\nHost: x\r\n\r\n", true, nullptr},
      {"1.1 with close", "GET /v1/global.dat HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", false,
       "Connection: close"},
      {"1.0", "GET /v1/global.dat HTTP/1.0\r\n\r\n", false, "Connection: close"},
      {"1.0 with keep-alive", "GET /v1/global.dat HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true,
       "Connection: keep-alive"},
      {"HEAD on 1.0 with keep-alive", "HEAD /v1/global.dat HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true,
       "Connection: keep-alive"},
  };
  for (const Case& c : cases) {
    const int s = connectTo(server.port());
    ASSERT_GE(s, 0);
    int answered = 0;
    bool closed = false;
    for (int i = 0; i < 3 && !closed; ++i) {
      sendAll(s, c.request);
      const Received r = receive(s, std::chrono::milliseconds(500));
      closed = r.closed;
      if (statusOf(r.text) != 200) break;
      ++answered;
      EXPECT_EQ(r.text.find("Keep-Alive:"), std::string::npos) << c.what;
      if (c.says) {
        EXPECT_NE(r.text.find(c.says), std::string::npos) << c.what << ": " << r.text;
      }
      const bool head = c.request.rfind("HEAD", 0) == 0;
      EXPECT_NE(r.text.find("Content-Length: " + std::to_string(scoreFileSize)), std::string::npos) << c.what;
      EXPECT_EQ(r.text.size() - r.text.find("\r\n\r\n") - 4, head ? 0 : scoreFileSize) << c.what;
    }
    close(s);
    EXPECT_EQ(answered, c.kept ? 3 : 1) << c.what;
    EXPECT_EQ(closed, !c.kept) << c.what;
  }
  // Pipelined requests are answered in order.
  const int s = connectTo(server.port());
  sendAll(s, "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\nGET /v1/global.dat HTTP/1.1\r\nHost: x\r\n\r\n");
  const Received r = receive(s, std::chrono::milliseconds(500));
  close(s);
  ASSERT_EQ(answersIn(r.text), 2) << r.text;
  EXPECT_EQ(statusOf(r.text), 404);
  EXPECT_EQ(statusOf(r.text.substr(r.text.find("HTTP/1.1 ", 1))), 200);
}

// Slow clients hold a connection each and nothing more: with one I/O thread and hundreds of
// them holding half heads (and, where their address is at its cap, pushed out oldest first), a
// client opening a new connection per request is answered every time.
TEST_F(FrontTest, SlowClientsHoldNothingFromANewConnection) {
  struct Case {
    int slow;
    int waitingPerAddress;
  };
  for (const Case c : {Case{500, 1024}, Case{500, 100}}) {
    scores::ServerOptions o;
    o.ioThreads = 1;
    o.requestDeadline = std::chrono::seconds(120);
    o.ioTimeout = std::chrono::seconds(60);
    o.waitingPerAddress = c.waitingPerAddress;
    RunningService server(db.store(), {}, o);
    std::vector<int> slow;
    for (int i = 0; i < c.slow; ++i) {
      const int s = connectTo(server.port());
      ASSERT_GE(s, 0);
      sendAll(s, "GET /v1/global.dat HTTP/1.1\r\nHo");
      slow.push_back(s);
    }
    int answered = 0;
    for (int i = 0; i < 8; ++i) {
      for (size_t k = 0; k < slow.size(); k += 7) (void)!send(slow[k], "s", 1, MSG_NOSIGNAL);  // still dripping
      const int s = connectTo(server.port());
      ASSERT_GE(s, 0);
      sendAll(s, "GET /v1/global.dat HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
      const Received r = receive(s, std::chrono::milliseconds(10000));
      close(s);
      if (statusOf(r.text) == 200) ++answered;
    }
    EXPECT_EQ(answered, 8) << c.slow << " slow clients, " << c.waitingPerAddress << " waiting per address";
    for (int s : slow) close(s);
  }
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

long rssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The program as deployed: its own process, its log on.
class ProgramFront : public testing::Test {
 protected:
  void SetUp() override {
    const std::string log = (folder.path() / "log").string();
    pid = startScoresProgram({"--listen", "127.0.0.1:0", "--data", (folder.path() / "db").string(), "--game",
                              QUORIX_GAME_FOLDER, "--verifier", QUORIX_SCORES_VERIFIER, "--verifiers", "1"},
                             log);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 300 && port == 0; ++i) {
      const std::string text = readText(log);
      const size_t at = text.find("listening on http://127.0.0.1:");
      if (at != std::string::npos)
        port = std::atoi(text.c_str() + at + 30);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GT(port, 0) << readText(log);
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string log() const { return readText((folder.path() / "log").string()); }
  testsupport::TempFolder folder{"scores-front"};
  pid_t pid = 0;
  int port = 0;
};

// Clients that send headers without end: each is answered 431 once its head passes the limit,
// and the server's memory stays what it was.
TEST_F(ProgramFront, AHeaderBombIsRefusedAndCostsNoMemory) {
  const long before = rssKb(pid);
  ASSERT_GT(before, 0);
  const std::string line = "X-Filler: " + std::string(8180, 'a') + "\r\n";
  std::vector<std::thread> bombs;
  std::vector<int> statuses(8, 0);
  for (size_t b = 0; b < statuses.size(); ++b)
    bombs.emplace_back([&, b] {
      const int s = connectTo(port);
      if (s < 0) return;
      std::string head = "GET /v1/global.dat HTTP/1.1\r\nHost: x\r\n";
      std::string answer;
      // Up to 20,000 lines of 8 KB (160 MB), read between sends: it stops once answered.
      for (int i = 0; i < 20000 && answer.empty(); ++i) {
        if (send(s, (i == 0 ? head + line : line).data(), i == 0 ? head.size() + line.size() : line.size(),
                 MSG_NOSIGNAL) <= 0)
          break;
        char buf[4096];
        const ssize_t n = recv(s, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) answer.assign(buf, static_cast<size_t>(n));
      }
      if (answer.empty()) answer = receive(s, std::chrono::milliseconds(3000)).text;
      statuses[b] = statusOf(answer);
      close(s);
    });
  for (auto& t : bombs) t.join();
  EXPECT_EQ(statuses, std::vector<int>(statuses.size(), 431));
  const long after = rssKb(pid);
  EXPECT_LT(after - before, 16 * 1024) << "peak resident memory grew from " << before << " kB to " << after << " kB";
  httplib::Client c("127.0.0.1", port);
  auto r = c.Get("/v1/global.dat");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

// Whatever bytes a client puts in its request line, the log gets one line per request with
// control characters, bytes outside ASCII and backslashes escaped.
TEST_F(ProgramFront, TheRequestLogCannotBeWrittenIntoByAClient) {
  struct Case {
    std::string target;
    const char* shown;  // what the log line holds for it
  } cases[] = {
      {"/a%0A2027-01-01T00:00:00Z%201.2.3.4%20GET%20/forged%20200", "/a%0A2027-01-01T00:00:00Z%201.2.3.4"},
      {"/b\xff\xfe", "/b\\xff\\xfe"},
      {"/c\\x1b[2J", "/c\\x5cx1b[2J"},
  };
  for (const Case& c : cases) {
    const int s = connectTo(port);
    sendAll(s, "GET " + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    receive(s, std::chrono::milliseconds(2000));
    close(s);
  }
  // A raw escape or line break cannot be in a request line at all: refused, logged without it.
  const int s = connectTo(port);
  sendAll(s, "GET /d\x1b[31m\r\n HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(statusOf(receive(s, std::chrono::milliseconds(2000)).text), 400);
  close(s);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = 0;
  const std::string text = log();
  for (const Case& c : cases) EXPECT_NE(text.find(c.shown), std::string::npos) << c.shown << " in:\n" << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find('\xff'), std::string::npos) << text;
  std::istringstream lines(text);
  int requestLines = 0;
  for (std::string l; std::getline(lines, l);) {
    if (l.rfind("quorix-scores:", 0) == 0) continue;
    ++requestLines;
    EXPECT_NE(l.find(" 127.0.0.1 "), std::string::npos) << "a line not of the server's making: " << l;
  }
  EXPECT_EQ(requestLines, 4) << text;
}

}  // namespace
