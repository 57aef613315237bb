// The score service's submission path on any bytes. The first byte picks the way in:
//  - even: the rest is a whole HTTP request sent to a running server (its own SQLite folder, a
//    verifier that refuses everything): the request parser, the limits, gzip, the routes;
//  - odd: the rest is what a verifier process answered (the server trusts none of it): the
//    answer's decoding, storing its games, the table file and the page built from them.
// The table file must always be a whole table with a right check byte, and no name may reach
// the page unescaped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "scores/server.h"
#include "scores/service.h"
#include "scores/store.h"
#include "scores/tables.h"
#include "scores/verifier.h"
#include "tests/fuzz/scratch.h"

namespace {

struct World {
  std::string dir;
  std::unique_ptr<scores::Store> store;
  std::unique_ptr<scores::Service> service;
  std::unique_ptr<scores::HttpServer> http;
  std::thread serving;
  int port = 0;

  World() {
    // As quorix-scores itself: a verifier or a client gone is an answer, not the end.
    signal(SIGPIPE, SIG_IGN);
    dir = fuzz::scratchFolder("submission");
    store = scores::openSqliteStore(dir);
    scores::ServiceOptions so;
    so.verifierProgram = "/bin/false";
    so.gameFolder = dir;
    so.submissionsPerMinute = 1 << 30;
    service = std::make_unique<scores::Service>(*store, so);
    scores::ServerOptions ho;
    ho.log = false;
    ho.requestDeadline = std::chrono::seconds(2);
    ho.ioTimeout = std::chrono::seconds(1);
    ho.idleTimeout = std::chrono::seconds(1);
    http = std::make_unique<scores::HttpServer>(*service, ho);
    std::string error;
    port = http->bind("127.0.0.1", 0, error);
    if (port <= 0) std::abort();
    serving = std::thread([this] { http->run(); });
  }
};

World& world() {
  static World* w = new World;  // lives as long as the fuzzer; its folder goes at exit
  return *w;
}

// A connection to the server. Hundreds of thousands of short connections use up the loopback's
// ephemeral ports while closed ones wait out TIME_WAIT, so a refused connect is retried for a
// while; only a server that stays unreachable is a finding.
int connectTo(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int attempt = 0; attempt < 300; ++attempt) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s >= 0) {
      // Closing resets the connection, so it leaves no TIME_WAIT behind to hold its port.
      const linger reset{1, 0};
      setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
      close(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::abort();
}

void request(int port, const uint8_t* data, size_t size) {
  const int s = connectTo(port);
  for (size_t done = 0; done < size;) {
    const ssize_t n = send(s, data + done, size - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  shutdown(s, SHUT_WR);
  char buf[4096];
  pollfd p{s, POLLIN, 0};
  while (poll(&p, 1, 5000) > 0 && recv(s, buf, sizeof buf, 0) > 0) {
  }
  close(s);
}

void checkTables(scores::Store& store) {
  const scores::Tables t = scores::readTables(store);
  const std::string file = scores::tableFile(t);
  if (file.size() != 1001) std::abort();
  unsigned sum = 0;
  for (size_t i = 0; i < 1000; ++i) sum += static_cast<unsigned char>(file[i]);
  if (static_cast<unsigned char>(sum) != static_cast<unsigned char>(file[1000])) std::abort();
  for (const auto& table : t)
    for (const scores::GameRecord& g : table) {
      const std::string shown = scores::escapeHtml(g.name);
      for (unsigned char c : shown)
        if (c == '<' || c == '>' || c == '"' || c == '\'' || c < 0x20 || c >= 0x7F) std::abort();
    }
  (void)scores::tablesPage(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  World& w = world();
  if ((data[0] & 1) == 0) {
    request(w.port, data + 1, size - 1);
    return 0;
  }
  scores::Verification v;
  const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!scores::decodeVerification(answer, v)) return 0;
  if (v.ok && !v.games.empty()) {
    static int journals = 0;
    w.store->addJournal("fuzz-" + std::to_string(++journals), answer, "fuzz", 0, v.games);
  }
  checkTables(*w.store);
  return 0;
}
