// quorix-scores: the Internet high-score service. Accepts a score only when replaying the
// player's own journal produces it, and serves the table every game reads as data/global.dat.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "journal/format.h"
#include "scores/game_folder.h"
#include "scores/server.h"
#include "scores/service.h"
#include "scores/store.h"
#include "scores/web_files.h"

namespace {

const char* const kUsage =
    "Usage: quorix-scores [OPTION]...\n"
    "The Quorix Internet high-score service: accepts a score only when replaying the\n"
    "player's journal produces it, and serves the table file games download.\n"
    "\n"
    "  --listen HOST:PORT         address to serve on (default 127.0.0.1:8080; port 0: any free)\n"
    "  --data DIR                 keep the records in an SQLite database in DIR (default: ./scores-data)\n"
    "  --database URL             keep them in PostgreSQL instead (postgresql://user@host/db)\n"
    "  --game DIR                 the installed game folder whose data files replays load\n"
    "                             (default: ../lib/quorix beside this program, else ../stage)\n"
    "  --verifier PROGRAM         the verifier to run per submission\n"
    "                             (default: quorix-scores-verify beside this program)\n"
    "  --verifiers N              verification workers in this instance (default: number of\n"
    "                             processors; 0: leave the replays to instances run with --worker)\n"
    "  --worker                   only verify: take journals from the database's queue, no listener\n"
    "  --answer-wait S            how long a submission waits for its outcome before the answer is\n"
    "                             202 with the address to ask at (default 10)\n"
    "  --job-lease-seconds S      how long a worker's claim on a journal holds before another worker\n"
    "                             may take it (default: the replay's wall time and 10 s more)\n"
    "  --verify-cpu-seconds S     CPU time one replay may use (default 5)\n"
    "  --submissions-per-minute N per client address (default 10)\n"
    "  --queue-limit N            journals waiting for their replay, across every instance on the\n"
    "                             database, past which a new one is answered 503 (default 1000)\n"
    "  --fallback-poll-seconds S  on PostgreSQL, which announces new and settled journals, how often\n"
    "                             workers and waiting submissions also look themselves (default 5)\n"
    "  --io-threads N             threads serving the connections (default: one per processor this\n"
    "                             program may use)\n"
    "  --trusted-proxy ADDRESS    a proxy in front (nginx) whose X-Real-IP header names the client,\n"
    "                             for the per-address limits; may be given more than once\n"
    "  --waiting-per-address N    connections of one address waiting for a request; a new one past\n"
    "                             it closes the one that waited longest (default 1024)\n"
    "  --web DIR                  the web build's files, for the game in the browser (/watch, /play;\n"
    "                             default: the game folder's web/ when there is one)\n"
    "  --quiet                    no line per request\n"
    "  --help                     show this and stop\n"
    "  --version                  show the version and stop\n";

std::string besideMe(const char* name) {
  std::error_code ec;
  std::filesystem::path me = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(name) : me.parent_path() / name).string();
}

std::string defaultGameFolder() {
  std::error_code ec;
  for (const char* candidate : {"../lib/quorix", "../stage"}) {
    const std::filesystem::path p = std::filesystem::path(besideMe(candidate)).lexically_normal();
    if (std::filesystem::is_directory(p / "data", ec)) return p.string();
  }
  return "";
}

bool number(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end && *end == '\0' && end != text && out >= lo && out <= hi;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:8080", data = "scores-data", database, verifier = besideMe("quorix-scores-verify"),
              game = defaultGameFolder(), web;
  scores::ServiceOptions service;
  service.verifiers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  service.logJobs = true;
  scores::ServerOptions server;
  bool workerOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quorix-scores: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    auto bad = [&](const char* v) {
      std::fprintf(stderr, "quorix-scores: %s: \"%s\" is not a sensible value\n", a.c_str(), v);
      std::exit(2);
    };
    double n = 0;
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("quorix-scores %s\n", QUORIX_VERSION);
      return 0;
    } else if (a == "--listen") {
      listen = value();
    } else if (a == "--data") {
      data = value();
    } else if (a == "--database") {
      database = value();
    } else if (a == "--game") {
      game = value();
    } else if (a == "--verifier") {
      verifier = value();
    } else if (a == "--verifiers") {
      const char* v = value();
      if (!number(v, 0, 1024, n)) bad(v);
      service.verifiers = static_cast<int>(n);
    } else if (a == "--worker") {
      workerOnly = true;
    } else if (a == "--answer-wait") {
      const char* v = value();
      if (!number(v, 0, 600, n)) bad(v);
      service.answerWait = std::chrono::milliseconds(static_cast<int64_t>(n * 1000));
    } else if (a == "--job-lease-seconds") {
      const char* v = value();
      if (!number(v, 1, 86400, n)) bad(v);
      service.lease = std::chrono::milliseconds(static_cast<int64_t>(n * 1000));
    } else if (a == "--verify-cpu-seconds") {
      const char* v = value();
      if (!number(v, 0.01, 600, n)) bad(v);
      service.limits.cpuSeconds = n;
      service.limits.wallSeconds = n * 2 + 5;
    } else if (a == "--submissions-per-minute") {
      const char* v = value();
      if (!number(v, 1, 1e6, n)) bad(v);
      service.submissionsPerMinute = static_cast<int>(n);
    } else if (a == "--queue-limit") {
      const char* v = value();
      if (!number(v, 1, 1e9, n)) bad(v);
      service.queueLimit = static_cast<int64_t>(n);
    } else if (a == "--fallback-poll-seconds") {
      const char* v = value();
      if (!number(v, 0.1, 3600, n)) bad(v);
      service.fallbackPoll = std::chrono::milliseconds(static_cast<int64_t>(n * 1000));
    } else if (a == "--io-threads") {
      const char* v = value();
      if (!number(v, 1, 1024, n)) bad(v);
      server.ioThreads = static_cast<int>(n);
    } else if (a == "--trusted-proxy") {
      server.trustedProxies.emplace_back(value());
    } else if (a == "--waiting-per-address") {
      const char* v = value();
      if (!number(v, 1, 1e6, n)) bad(v);
      server.waitingPerAddress = static_cast<int>(n);
    } else if (a == "--web") {
      web = value();
    } else if (a == "--quiet") {
      server.log = false;
      service.logJobs = false;
    } else {
      std::fprintf(stderr, "quorix-scores: unknown option %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  if (workerOnly && service.verifiers == 0) {
    std::fprintf(stderr, "quorix-scores: --worker needs --verifiers of 1 or more\n");
    return 2;
  }
  std::string host;
  int port = 0;
  if (!scores::parseListen(listen, host, port)) {
    std::fprintf(stderr, "quorix-scores: --listen wants HOST:PORT, not \"%s\"\n", listen.c_str());
    return 2;
  }
  if (access(verifier.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "quorix-scores: the verifier %s cannot be run (%s)\n", verifier.c_str(), std::strerror(errno));
    return 1;
  }
  service.verifierProgram = verifier;
  // The verifiers of other rules versions installed beside this one (scores/rules_verifiers.h).
  std::vector<std::string> notes;
  service.rulesVerifiers = scores::findRulesVerifiers(verifier, notes);
  for (const std::string& note : notes) std::fprintf(stderr, "quorix-scores: %s\n", note.c_str());
  if (!service.rulesVerifiers.count(journal::rulesVersion())) {
    std::fprintf(stderr, "quorix-scores: the verifier %s does not play this build's rules (version %s)\n",
                 verifier.c_str(), journal::rulesVersionText(journal::rulesVersion()).c_str());
    return 1;
  }
  std::fprintf(stderr, "quorix-scores: verifying rules %s\n", scores::versionsText(service.rulesVerifiers).c_str());
  std::error_code ec;
  if (game.empty() || !std::filesystem::is_directory(std::filesystem::path(game) / "data", ec)) {
    std::fprintf(stderr, "quorix-scores: no game folder with a data folder%s%s (see --game)\n",
                 game.empty() ? "" : " at ", game.c_str());
    return 1;
  }
  // Replays run in a game folder of the server's own, made afresh at each start.
  char prepared[] = "/tmp/quorix-scores-game-XXXXXX";
  if (!mkdtemp(prepared)) {
    std::fprintf(stderr, "quorix-scores: cannot make a folder in /tmp (%s)\n", std::strerror(errno));
    return 1;
  }
  std::string error;
  if (!scores::prepareGameFolder(game, prepared, error)) {
    std::fprintf(stderr, "quorix-scores: %s\n", error.c_str());
    std::filesystem::remove_all(prepared, ec);
    return 1;
  }
  service.gameFolder = prepared;
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      std::error_code e;
      std::filesystem::remove_all(dir, e);
    }
  } cleanup{prepared};

  // Signals are taken by one thread only, so that every other thread runs undisturbed.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<scores::Store> store;
  try {
    store = database.empty() ? scores::openSqliteStore(data)
                             : scores::openPostgresStore(database, std::clamp(service.verifiers + 4, 4, 32));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorix-scores: %s\n", e.what());
    return 1;
  }
  scores::Service svc(*store, service);
  if (workerOnly) {
    std::fprintf(stderr, "quorix-scores: verifying with %d workers (%s)\n", service.verifiers,
                 database.empty() ? ("SQLite in " + data).c_str() : "PostgreSQL");
    std::fflush(stderr);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::fprintf(stderr, "quorix-scores: %s, stopping\n", sig == SIGTERM ? "SIGTERM" : "SIGINT");
    svc.stopWorkers();  // the replays in progress finish
    std::fprintf(stderr, "quorix-scores: stopped\n");
    return 0;
  }
  // The game in the browser: the folder named, or the game folder's own web/.
  if (web.empty() && std::filesystem::is_directory(std::filesystem::path(game) / "web", ec))
    web = (std::filesystem::path(game) / "web").string();
  auto webFiles = std::make_shared<scores::WebFiles>();
  if (!webFiles->load(web, error)) {
    std::fprintf(stderr, "quorix-scores: %s\n", error.c_str());
    return 1;
  }
  if (!web.empty() && webFiles->empty())
    std::fprintf(stderr, "quorix-scores: no web files in %s: /watch and /play say so\n", web.c_str());
  scores::HttpServer http(svc, server);
  scores::addWebRoutes(http, webFiles);
  const int bound = http.bind(host, port, error);
  if (bound < 0) {
    std::fprintf(stderr, "quorix-scores: %s\n", error.c_str());
    return 1;
  }
  const bool v6 = host.find(':') != std::string::npos;
  std::fprintf(stderr, "quorix-scores: listening on http://%s%s%s:%d/ (%s)\n", v6 ? "[" : "", host.c_str(),
               v6 ? "]" : "", bound, database.empty() ? ("SQLite in " + data).c_str() : "PostgreSQL");
  std::fflush(stderr);

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::fprintf(stderr, "quorix-scores: %s, stopping\n", sig == SIGTERM ? "SIGTERM" : "SIGINT");
    http.stop();
  });
  const bool ok = http.run();
  if (!ok) {
    // run() ended without a signal: wake the waiter so it can be joined.
    kill(getpid(), SIGTERM);
  }
  waiter.join();
  std::fprintf(stderr, "quorix-scores: stopped\n");
  return 0;
}
