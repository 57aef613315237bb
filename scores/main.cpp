// quorix-scores: the Internet high-score service. Accepts a score only when replaying the
// player's own journal produces it, and serves the table every game reads as data/global.dat.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "journal/format.h"
#include "scores/game_folder.h"
#include "scores/server.h"
#include "scores/service.h"
#include "scores/store.h"
#include "scores/verifier.h"
#include "scores/web_files.h"
#include "scores/workers.h"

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
    "  --known-game FILE          the journal replayed at start to see the verifier works (default:\n"
    "                             ../share/quorix-scores/known.qrj beside this program)\n"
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

// Follows the /proc/self/exe link to the running binary and puts name in its folder, so the result
// does not depend on the current directory. If the link cannot be read, the bare name comes back,
// which is relative to that directory.
std::string besideMe(const char* name) {
  std::error_code ec;
  std::filesystem::path me = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(name) : me.parent_path() / name).string();
}

// The game the server replays at start to see that its verifier works: the one the install
// ships, else the build's own.
std::string defaultKnownGame() {
  std::error_code ec;
  for (const char* candidate : {QUORIX_SCORES_KNOWN_GAME, "known.qrj"}) {
    const std::filesystem::path p = std::filesystem::path(besideMe(candidate)).lexically_normal();
    if (std::filesystem::is_regular_file(p, ec)) return p.string();
  }
  return std::filesystem::path(besideMe(QUORIX_SCORES_KNOWN_GAME)).lexically_normal().string();
}

std::string defaultGameFolder() {
  std::error_code ec;
  for (const char* candidate : {QUORIX_SCORES_GAMEDIR, "../stage"}) {
    const std::filesystem::path p = std::filesystem::path(besideMe(candidate)).lexically_normal();
    if (std::filesystem::is_directory(p / "data", ec)) return p.string();
  }
  return "";
}

// The whole text must be a number within lo and hi, both included: "10" passes, while "10s" leaves
// the s unread and "" leaves end at text, so both fail. NaN fails the comparisons. out is written
// even when the answer is false.
bool number(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end && *end == '\0' && end != text && out >= lo && out <= hi;
}

std::chrono::milliseconds seconds(double n) { return std::chrono::milliseconds(static_cast<int64_t>(n * 1000)); }

struct Settings {
  std::string listen = "127.0.0.1:8080", data = "scores-data", database, verifier = besideMe("quorix-scores-verify"),
              game = defaultGameFolder(), knownGame = defaultKnownGame(), web;
  scores::ServiceOptions service;
  scores::ServerOptions server;
  bool workerOnly = false;
};

// One option of the command line: a flag, or one that takes a text or a number in [lo, hi].
struct Option {
  const char* name;
  enum Kind { Flag, Text, Number } kind;
  double lo, hi;
  void (*apply)(Settings& s, const char* text, double n);
};

const Option kOptions[] = {
    {"--listen", Option::Text, 0, 0, [](Settings& s, const char* t, double) { s.listen = t; }},
    {"--data", Option::Text, 0, 0, [](Settings& s, const char* t, double) { s.data = t; }},
    {"--database", Option::Text, 0, 0, [](Settings& s, const char* t, double) { s.database = t; }},
    {"--game", Option::Text, 0, 0, [](Settings& s, const char* t, double) { s.game = t; }},
    {"--known-game", Option::Text, 0, 0, [](Settings& s, const char* t, double) { s.knownGame = t; }},
    {"--verifier", Option::Text, 0, 0, [](Settings& s, const char* t, double) { s.verifier = t; }},
    {"--verifiers", Option::Number, 0, 1024,
     [](Settings& s, const char*, double n) { s.service.verifiers = static_cast<int>(n); }},
    {"--worker", Option::Flag, 0, 0, [](Settings& s, const char*, double) { s.workerOnly = true; }},
    {"--answer-wait", Option::Number, 0, 600,
     [](Settings& s, const char*, double n) { s.service.answerWait = seconds(n); }},
    {"--job-lease-seconds", Option::Number, 1, 86400,
     [](Settings& s, const char*, double n) { s.service.lease = seconds(n); }},
    {"--verify-cpu-seconds", Option::Number, 0.01, 600,
     [](Settings& s, const char*, double n) {
       s.service.limits.cpuSeconds = n;
       s.service.limits.wallSeconds = n * 2 + 5;
     }},
    {"--submissions-per-minute", Option::Number, 1, 1e6,
     [](Settings& s, const char*, double n) { s.service.submissionsPerMinute = static_cast<int>(n); }},
    {"--queue-limit", Option::Number, 1, 1e9,
     [](Settings& s, const char*, double n) { s.service.queueLimit = static_cast<int64_t>(n); }},
    {"--fallback-poll-seconds", Option::Number, 0.1, 3600,
     [](Settings& s, const char*, double n) { s.service.fallbackPoll = seconds(n); }},
    {"--io-threads", Option::Number, 1, 1024,
     [](Settings& s, const char*, double n) { s.server.ioThreads = static_cast<int>(n); }},
    {"--trusted-proxy", Option::Text, 0, 0,
     [](Settings& s, const char* t, double) { s.server.trustedProxies.emplace_back(t); }},
    {"--web", Option::Text, 0, 0, [](Settings& s, const char* t, double) { s.web = t; }},
    {"--waiting-per-address", Option::Number, 1, 1e6,
     [](Settings& s, const char*, double n) { s.server.waitingPerAddress = static_cast<int>(n); }},
    {"--quiet", Option::Flag, 0, 0,
     [](Settings& s, const char*, double) {
       s.server.log = false;
       s.service.logJobs = false;
     }},
};

// Reads the command line into s: -1 to go on, else the status to end with at once.
int readCommandLine(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("quorix-scores %s\n", QUORIX_VERSION);
      return 0;
    }
    const Option* o = std::find_if(std::begin(kOptions), std::end(kOptions),
                                   [&](const Option& x) { return a == x.name; });
    if (o == std::end(kOptions)) {
      std::fprintf(stderr, "quorix-scores: unknown option %s (see --help)\n", a.c_str());
      return 2;
    }
    const char* text = nullptr;
    if (o->kind != Option::Flag) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quorix-scores: %s needs a value\n", a.c_str());
        return 2;
      }
      text = argv[++i];
    }
    double n = 0;
    if (o->kind == Option::Number && !number(text, o->lo, o->hi, n)) {
      std::fprintf(stderr, "quorix-scores: %s: \"%s\" is not a sensible value\n", a.c_str(), text);
      return 2;
    }
    o->apply(s, text, n);
  }
  if (s.workerOnly && s.service.verifiers == 0) {
    std::fprintf(stderr, "quorix-scores: --worker needs --verifiers of 1 or more\n");
    return 2;
  }
  return -1;
}

constexpr const char* kGameFolderPrefix = "quorix-scores-game-";

// Folders of instances that ended without removing theirs (killed): an instance holds a lock on
// its folder's owner file while it lives. Only this user's folders are looked at.
void removeStaleGameFolders() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/tmp", ec)) {
    const std::string name = e.path().filename().string();
    struct stat st {};
    if (name.rfind(kGameFolderPrefix, 0) != 0 || lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    // A folder without its owner file is an instance's that is just starting (or one of a build
    // before owner files, which may still run): it stays.
    const int owner = open((e.path() / "owner").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (owner < 0) continue;
    const bool stale = flock(owner, LOCK_EX | LOCK_NB) == 0;
    close(owner);
    if (!stale) continue;
    fs::remove_all(e.path(), ec);
    std::fprintf(stderr, "quorix-scores: removed %s, left by an instance that ended without it\n", e.path().c_str());
  }
}

// The game folder replays run in, of this instance's own, made afresh at each start and held
// (its owner file, which names the process, locked) while the instance lives.
class GameFolder {
 public:
  bool make(const std::string& installed, std::string& error) {
    std::string base = std::string("/tmp/") + kGameFolderPrefix + "XXXXXX";
    if (!mkdtemp(base.data())) {
      error = std::string("cannot make a folder in /tmp (") + std::strerror(errno) + ")";
      return false;
    }
    base_ = base;
    owner_ = open((base_ + "/owner").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string pid = std::to_string(getpid()) + "\n";
    if (owner_ < 0 || flock(owner_, LOCK_EX | LOCK_NB) != 0 ||
        write(owner_, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
      error = "cannot hold " + base_ + "/owner";
      return false;
    }
    return scores::prepareGameFolder(installed, folder(), error);
  }
  std::string folder() const { return base_ + "/game"; }
  ~GameFolder() {
    std::error_code ec;
    if (!base_.empty()) std::filesystem::remove_all(base_, ec);
    if (owner_ >= 0) close(owner_);
  }

 private:
  std::string base_;
  int owner_ = -1;
};

// The known game the server ships is replayed before anything is served: a verifier that
// cannot start, a game folder that lacks files, any replay that fails here would fail every
// player's journal. False with what is wrong.
bool replaysTheKnownGame(const Settings& s, const std::string& gameFolder, std::string& error) {
  std::ifstream in(s.knownGame, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (!in || bytes.str().empty()) {
    error = "the known game " + s.knownGame + " it checks its verifier with is missing (see --known-game)";
    return false;
  }
  std::string told;
  const scores::Verification v = scores::runVerifier(s.verifier, gameFolder, bytes.str(), s.service.limits, &told);
  while (!told.empty() && (told.back() == '\n' || told.back() == '\r')) told.pop_back();
  if (v.ran && v.ok && !v.games.empty()) return true;
  error = "the verifier " + s.verifier + " cannot replay the known game " + s.knownGame + ": " +
          (v.ran && v.ok ? "it found no finished game" : v.error) + (told.empty() ? "" : " (it said: " + told + ")");
  return false;
}

void identifyStoredGames(scores::Store& store, const Settings& s, const std::string& gameFolder) {
  scores::WorkerOptions w;
  w.verifierProgram = s.verifier;
  w.gameFolder = gameFolder;
  w.rulesVerifiers = s.service.rulesVerifiers;
  w.limits = s.service.limits;
  const scores::Identified done = scores::identifyStoredGames(store, w);
  if (done.journals == 0) return;
  std::fprintf(stderr,
               "quorix-scores: identified the plays of %d stored games (%d copies of earlier ones removed); %d "
               "journals of other rules builds left as they are\n",
               done.games, done.copies, done.unplayed);
}

// Signals are taken by one thread only, so that every other thread runs undisturbed. They are
// held from the start: one that comes during the start-up (the known game's replay takes a
// while on a busy machine) stops the program cleanly once it is up, instead of killing it
// with its game folder left behind.
sigset_t holdStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  return stopSignals;
}

// Waits for SIGTERM or SIGINT and says which came.
void awaitStopSignal(const sigset_t& stopSignals) {
  int sig = 0;
  sigwait(&stopSignals, &sig);
  std::fprintf(stderr, "quorix-scores: %s, stopping\n", sig == SIGTERM ? "SIGTERM" : "SIGINT");
}

// The verifier, and those of other rules versions installed beside it (scores/rules_verifiers.h):
// -1 to go on, else the status to end with.
int findVerifiers(Settings& s) {
  if (access(s.verifier.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "quorix-scores: the verifier %s cannot be run (%s)\n", s.verifier.c_str(),
                 std::strerror(errno));
    return 1;
  }
  s.service.verifierProgram = s.verifier;
  std::vector<std::string> notes;
  s.service.rulesVerifiers = scores::findRulesVerifiers(s.verifier, notes);
  for (const std::string& note : notes) std::fprintf(stderr, "quorix-scores: %s\n", note.c_str());
  if (!s.service.rulesVerifiers.count(journal::rulesVersion())) {
    std::fprintf(stderr, "quorix-scores: the verifier %s does not play this build's rules (version %s)\n",
                 s.verifier.c_str(), journal::rulesVersionText(journal::rulesVersion()).c_str());
    return 1;
  }
  std::fprintf(stderr, "quorix-scores: verifying rules %s\n", scores::versionsText(s.service.rulesVerifiers).c_str());
  return -1;
}

// The installed game folder, made into this instance's own and checked by replaying the known
// game: false when it cannot be, having said why.
bool prepareGame(const Settings& s, GameFolder& prepared) {
  std::error_code ec;
  if (s.game.empty() || !std::filesystem::is_directory(std::filesystem::path(s.game) / "data", ec)) {
    std::fprintf(stderr, "quorix-scores: no game folder with a data folder%s%s (see --game)\n",
                 s.game.empty() ? "" : " at ", s.game.c_str());
    return false;
  }
  removeStaleGameFolders();
  std::string error;
  if (!prepared.make(s.game, error) || !replaysTheKnownGame(s, prepared.folder(), error)) {
    std::fprintf(stderr, "quorix-scores: %s\n", error.c_str());
    return false;
  }
  return true;
}

// The database, its stored games identified: null when it cannot be opened, having said why.
std::unique_ptr<scores::Store> openStore(const Settings& s, const std::string& gameFolder) {
  try {
    std::unique_ptr<scores::Store> store = s.database.empty()
                                               ? scores::openSqliteStore(s.data)
                                               : scores::openPostgresStore(s.database,
                                                                           std::clamp(s.service.verifiers + 4, 4, 32));
    identifyStoredGames(*store, s, gameFolder);
    return store;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorix-scores: %s\n", e.what());
    return nullptr;
  }
}

// A worker only: verifies queued journals until told to stop.
int runWorkers(scores::Service& svc, const Settings& s, const std::string& where, const sigset_t& stopSignals) {
  std::fprintf(stderr, "quorix-scores: verifying with %d workers (%s)\n", s.service.verifiers, where.c_str());
  std::fflush(stderr);
  awaitStopSignal(stopSignals);
  svc.stopWorkers();  // the replays in progress finish
  std::fprintf(stderr, "quorix-scores: stopped\n");
  return 0;
}

// The game in the browser: the folder named, or the game folder's own web/. Null when the files
// cannot be read, having said why.
std::shared_ptr<scores::WebFiles> loadWebFiles(Settings& s) {
  std::error_code ec;
  if (s.web.empty() && std::filesystem::is_directory(std::filesystem::path(s.game) / "web", ec))
    s.web = (std::filesystem::path(s.game) / "web").string();
  auto webFiles = std::make_shared<scores::WebFiles>();
  std::string error;
  if (!webFiles->load(s.web, error)) {
    std::fprintf(stderr, "quorix-scores: %s\n", error.c_str());
    return nullptr;
  }
  if (!s.web.empty() && webFiles->empty())
    std::fprintf(stderr, "quorix-scores: no web files in %s: /watch and /play say so\n", s.web.c_str());
  return webFiles;
}

// Serves HTTP on host:port until told to stop.
int serve(scores::Service& svc, Settings& s, const std::string& host, int port, const std::string& where,
          const sigset_t& stopSignals) {
  const std::shared_ptr<scores::WebFiles> webFiles = loadWebFiles(s);
  if (!webFiles) return 1;
  scores::HttpServer http(svc, s.server);
  scores::addWebRoutes(http, webFiles);
  std::string error;
  const int bound = http.bind(host, port, error);
  if (bound < 0) {
    std::fprintf(stderr, "quorix-scores: %s\n", error.c_str());
    return 1;
  }
  const bool v6 = host.find(':') != std::string::npos;
  std::fprintf(stderr, "quorix-scores: listening on http://%s%s%s:%d/ (%s)\n", v6 ? "[" : "", host.c_str(),
               v6 ? "]" : "", bound, where.c_str());
  std::fflush(stderr);

  std::thread waiter([&] {
    awaitStopSignal(stopSignals);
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

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);  // a verifier or a client gone is an answer, not the end
  const sigset_t stopSignals = holdStopSignals();
  Settings s;
  s.service.verifiers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  s.service.logJobs = true;
  if (const int status = readCommandLine(argc, argv, s); status >= 0) return status;
  std::string host;
  int port = 0;
  if (!scores::parseListen(s.listen, host, port)) {
    std::fprintf(stderr, "quorix-scores: --listen wants HOST:PORT, not \"%s\"\n", s.listen.c_str());
    return 2;
  }
  if (const int status = findVerifiers(s); status >= 0) return status;
  GameFolder prepared;
  if (!prepareGame(s, prepared)) return 1;
  s.service.gameFolder = prepared.folder();
  const std::unique_ptr<scores::Store> store = openStore(s, prepared.folder());
  if (!store) return 1;
  const std::string where = s.database.empty() ? "SQLite in " + s.data : "PostgreSQL";
  scores::Service svc(*store, s.service);
  if (s.workerOnly) return runWorkers(svc, s, where, stopSignals);
  return serve(svc, s, host, port, where, stopSignals);
}
