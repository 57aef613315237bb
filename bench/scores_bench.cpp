// Load on the score service, run by hand (docs/scores-service.md has the figures):
//   bench_scores verify JOURNAL            replay CPU of one journal, in the verifier process and in-process
//   (get and rate take --log at the end: the server logs each request to standard error)
//   bench_scores get sqlite|postgres       GET /v1/global.dat with wrk: the server on one core, 1,000 connections
//   bench_scores rate sqlite|postgres      GET /v1/global.dat from 1,000 clients asking at random moments, at
//                                          several rates: the latency players see
//   bench_scores submit sqlite|postgres JOURNAL [JOBS]
//                                          verified submissions per second with 1, 2 and 4 queue workers
//   bench_scores handoff sqlite|postgres [N]
//                                          time from a submission to its answer when another instance verifies it
// The server runs in this process with its threads on the quietest CPU (the submission
// benchmark: its workers and their verifiers on the N quietest); the load comes from other CPUs. Only loopback is used.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <sstream>
#include <thread>

#include "journal/verify.h"
#include "scores/game_folder.h"
#include "scores/server.h"
#include "scores/service.h"
#include "scores/store.h"
#include "scores/workers.h"
#include "temp_postgres.h"

namespace {

using Clock = std::chrono::steady_clock;

// The replays' game folder, made as the server makes its own.
const std::string& gameFolder() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/quorix-bench-game-XXXXXX";
    std::string error;
    if (!mkdtemp(pattern) || !scores::prepareGameFolder(QUORIX_GAME_FOLDER, pattern, error))
      throw std::runtime_error("cannot make the game folder: " + error);
    static std::string folder = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    return std::string(pattern);
  }();
  return dir;
}

// The CPUs by how idle they were over the last half second, idlest first: on a shared machine
// the server takes the quietest core and the load the next ones.
std::vector<int> quietCpus() {
  auto sample = [] {
    std::map<int, std::pair<long long, long long>> idleAndTotal;
    std::ifstream in("/proc/stat");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("cpu", 0) != 0 || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[3]))) continue;
      std::istringstream words(line.substr(3));
      int cpu = 0;
      long long v = 0, total = 0, idle = 0;
      words >> cpu;
      for (int field = 0; words >> v; ++field) {
        total += v;
        if (field == 3 || field == 4) idle += v;
      }
      idleAndTotal[cpu] = {idle, total};
    }
    return idleAndTotal;
  };
  const auto before = sample();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto after = sample();
  std::vector<std::pair<double, int>> order;
  for (const auto& [cpu, v] : after) {
    const auto it = before.find(cpu);
    if (it == before.end()) continue;
    const double total = static_cast<double>(v.second - it->second.second);
    order.push_back({total > 0 ? -(v.first - it->second.first) / total : 0.0, cpu});
  }
  std::sort(order.begin(), order.end());
  std::vector<int> cpus;
  for (const auto& o : order) cpus.push_back(o.second);
  if (cpus.size() < 5) cpus = {0, 1, 2, 3, 4};
  return cpus;
}

void pinToSet(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

void pinTo(int firstCpu, int lastCpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c = firstCpu; c <= lastCpu; ++c) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

std::string readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double childCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double selfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Database {
  std::unique_ptr<TempPostgres> pg;
  std::string dir, url;
  std::unique_ptr<scores::Store> store;
  explicit Database(const std::string& kind) {
    if (kind == "postgres") {
      pg = std::make_unique<TempPostgres>();
      url = pg->freshDatabase();
      store = scores::openPostgresStore(url, 8);
    } else {
      char pattern[] = "/tmp/quorix-bench-XXXXXX";
      dir = mkdtemp(pattern);
      store = scores::openSqliteStore(dir);
    }
  }
  // The same database opened again, as another instance sharing it opens it.
  std::unique_ptr<scores::Store> another() const {
    return pg ? scores::openPostgresStore(url, 8) : scores::openSqliteStore(dir);
  }
  ~Database() {
    store.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

int verify(const std::string& path) {
  const std::string j = readFile(path);
  const int runs = 20;
  scores::VerifierLimits limits;
  limits.cpuSeconds = 30;
  limits.wallSeconds = 60;
  const double before = childCpuSeconds();
  scores::Verification v;
  for (int i = 0; i < runs; ++i) v = scores::runVerifier(QUORIX_SCORES_VERIFIER, gameFolder(), j, limits);
  const double perProcess = (childCpuSeconds() - before) / runs;
  if (!v.ran || !v.ok) {
    std::fprintf(stderr, "the journal was refused: %s\n", v.error.c_str());
    return 1;
  }
  journal::setVerifyGameFolder(gameFolder());
  const double self0 = selfCpuSeconds() + childCpuSeconds();
  journal::VerifyResult r;
  for (int i = 0; i < runs; ++i) r = journal::verifyJournal(reinterpret_cast<const uint8_t*>(j.data()), j.size(), 30);
  const double inProcess = (selfCpuSeconds() + childCpuSeconds() - self0) / runs;
  // The verifier process's own start and end, on a journal refused before any replay.
  const double empty0 = childCpuSeconds();
  for (int i = 0; i < runs; ++i) scores::runVerifier(QUORIX_SCORES_VERIFIER, gameFolder(), "not a journal", limits);
  const double startUp = (childCpuSeconds() - empty0) / runs;
  uint32_t frames = 0;
  for (const auto& g : r.games) frames = std::max(frames, g.frame);
  std::printf("journal %s: %zu bytes, %zu games, last game ended at frame %u\n", path.c_str(), j.size(), r.games.size(),
              frames);
  std::printf(
      "replay CPU: %.1f ms per journal in the verifier process, of which %.1f ms its start; %.1f ms "
      "through journal::verifyJournal in-process (its own child included)\n",
      perProcess * 1e3, startUp * 1e3, inProcess * 1e3);
  std::printf("that is %.0f journals per second per core\n", 1.0 / perProcess);
  return 0;
}

// --log: the server logs a line per request to standard error, as deployed (send it to a file).
bool logRequests = false;

struct Running {
  scores::Service service;
  scores::HttpServer http;
  std::thread thread;
  int port = 0;
  Running(scores::Store& store, scores::ServiceOptions so)
      : service(store, so), http(service, [] {
          scores::ServerOptions o;
          o.log = logRequests;
          o.idleTimeout = std::chrono::seconds(60);  // the open load's clients pause up to seconds
          return o;
        }()) {
    std::string error;
    port = http.bind("127.0.0.1", 0, error);
    if (port <= 0) throw std::runtime_error(error);
    thread = std::thread([this] { http.run(); });
  }
  ~Running() {
    http.stop();
    thread.join();
  }
};

scores::ServiceOptions options() {
  scores::ServiceOptions so;
  so.verifierProgram = QUORIX_SCORES_VERIFIER;
  so.gameFolder = gameFolder();
  so.submissionsPerMinute = 1 << 30;
  so.verifiers = 1;
  so.limits.cpuSeconds = 30;
  so.limits.wallSeconds = 120;
  return so;
}

int get(const std::string& kind) {
  Database db(kind);
  const std::vector<int> quiet = quietCpus();
  pinTo(quiet[0], quiet[0]);
  Running server(*db.store, options());
  // A few games in the table, so it is built from real rows.
  std::vector<scores::GameRecord> games;
  for (int i = 0; i < 50; ++i)
    games.push_back(scores::GameRecord{i % 5, 1000 * i, "PLAYER" + std::to_string(i), 100, 1766000000 + i, ""});
  db.store->addJournal("bench", "x", "127.0.0.1", 0, games);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/v1/global.dat";
  for (int connections : {1000, 100}) {
    const std::string cmd = "taskset -c " + std::to_string(quiet[1]) + "," + std::to_string(quiet[2]) + "," +
                            std::to_string(quiet[3]) + "," + std::to_string(quiet[4]) + " wrk -t4 -c" +
                            std::to_string(connections) + " -d30s --latency " + url;
    std::printf("== %s, %d connections, server on CPU %d: %s\n", kind.c_str(), connections, quiet[0], cmd.c_str());
    std::fflush(stdout);
    const double cpu0 = selfCpuSeconds();
    if (std::system(cmd.c_str()) != 0) return 1;
    std::printf("server CPU in those 30 s: %.2f s\n", selfCpuSeconds() - cpu0);
  }
  return 0;
}

// An open load: `connections` kept-alive clients, each asking for the table at random moments
// (exponential gaps, `rate` requests per second in all), as players arrive independently. The
// latency of each request runs from the moment it was due to the end of its answer, so a
// client held up behind a slow one counts the wait.
struct OpenLoad {
  std::vector<double> latencies;  // ms
  int errors = 0;
  double cpuSeconds = 0;  // the load thread's own
};

double threadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

OpenLoad openLoad(int port, int connections, double rate, double seconds, int cpu, unsigned seed) {
  pinTo(cpu, cpu);
  OpenLoad out;
  const double cpu0 = threadCpuSeconds();
  const std::string request = "GET /v1/global.dat HTTP/1.1\r\nHost: bench\r\n\r\n";
  struct Conn {
    int fd;
    bool busy = false;
    Clock::time_point due;
    std::string in;
  };
  std::vector<Conn> conns(static_cast<size_t>(connections));
  const int ep = epoll_create1(0);
  std::mt19937 rng(seed);
  std::exponential_distribution<double> gap(rate / connections);
  const auto start = Clock::now() + std::chrono::milliseconds(200);
  using Due = std::pair<Clock::time_point, size_t>;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> schedule;
  for (size_t i = 0; i < conns.size(); ++i) {
    Conn& c = conns[i];
    c.fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ++out.errors;
      c.fd = -1;
      continue;
    }
    const int one = 1;
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    epoll_event ev{EPOLLIN, {.u64 = i}};
    epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
    schedule.push({start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gap(rng))), i});
  }
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  char buf[65536];
  for (;;) {
    auto now = Clock::now();
    while (!schedule.empty() && schedule.top().first <= now) {
      auto [due, i] = schedule.top();
      schedule.pop();
      if (due >= end) continue;
      Conn& c = conns[i];
      c.busy = true;
      c.due = due;
      if (send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        ++out.errors;
    }
    bool anyBusy = std::any_of(conns.begin(), conns.end(), [](const Conn& c) { return c.busy; });
    if (schedule.empty() && !anyBusy) break;
    int wait = schedule.empty()
                   ? 100
                   : static_cast<int>(std::max<long long>(
                         0, std::chrono::duration_cast<std::chrono::milliseconds>(schedule.top().first - now).count()));
    epoll_event events[256];
    const int n = epoll_wait(ep, events, 256, std::min(wait, 100));
    for (int k = 0; k < n; ++k) {
      Conn& c = conns[events[k].data.u64];
      const ssize_t r = recv(c.fd, buf, sizeof buf, 0);
      if (r <= 0) {
        ++out.errors;
        epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
        c.busy = false;
        continue;
      }
      c.in.append(buf, static_cast<size_t>(r));
      const size_t head = c.in.find("\r\n\r\n");
      if (head == std::string::npos) continue;
      const size_t cl = c.in.find("Content-Length: ");
      const size_t length = cl == std::string::npos ? 0 : std::stoul(c.in.substr(cl + 16));
      if (c.in.size() < head + 4 + length) continue;
      c.in.erase(0, head + 4 + length);
      c.busy = false;
      const auto done = Clock::now();
      out.latencies.push_back(std::chrono::duration<double, std::milli>(done - c.due).count());
      schedule.push(
          {std::max(done, c.due) + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gap(rng))),
           static_cast<size_t>(events[k].data.u64)});
    }
  }
  for (Conn& c : conns)
    if (c.fd >= 0) close(c.fd);
  close(ep);
  out.cpuSeconds = threadCpuSeconds() - cpu0;
  return out;
}

int rate(const std::string& kind) {
  Database db(kind);
  const std::vector<int> quiet = quietCpus();
  pinTo(quiet[0], quiet[0]);
  std::printf("%s: server on CPU %d, load from CPUs %d %d %d %d\n", kind.c_str(), quiet[0], quiet[1], quiet[2],
              quiet[3], quiet[4]);
  Running server(*db.store, options());
  std::vector<scores::GameRecord> games;
  for (int i = 0; i < 50; ++i)
    games.push_back(scores::GameRecord{i % 5, 1000 * i, "PLAYER" + std::to_string(i), 100, 1766000000 + i, ""});
  db.store->addJournal("bench", "x", "127.0.0.1", 0, games);
  for (double total : {2000.0, 5000.0, 10000.0, 15000.0, 20000.0}) {
    const int threads = 4, perThread = 250;
    std::vector<OpenLoad> loads(threads);
    const double self0 = selfCpuSeconds();
    std::vector<std::thread> t;
    for (int i = 0; i < threads; ++i)
      t.emplace_back([&, i] {
        loads[i] = openLoad(server.port, perThread, total / threads, 10, quiet[1 + i], 7u + static_cast<unsigned>(i));
      });
    for (auto& x : t) x.join();
    std::vector<double> all;
    int errors = 0;
    double serverCpu = selfCpuSeconds() - self0;
    for (auto& l : loads) {
      all.insert(all.end(), l.latencies.begin(), l.latencies.end());
      errors += l.errors;
      serverCpu -= l.cpuSeconds;
    }
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) {
      return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<size_t>(p * all.size()))];
    };
    std::printf(
        "%s: 1000 clients, %.0f requests/s offered: %zu answered (%.0f/s), %d errors; latency p50 %.2f ms, "
        "p99 %.2f ms, p99.9 %.2f ms, max %.2f ms; server CPU %.1f us per request (%.0f per second of a core)\n",
        kind.c_str(), total, all.size(), all.size() / 10.0, errors, pct(0.5), pct(0.99), pct(0.999),
        all.empty() ? 0.0 : all.back(), serverCpu * 1e6 / std::max<size_t>(1, all.size()),
        all.size() / std::max(1e-9, serverCpu));
    std::fflush(stdout);
  }
  return 0;
}

// Verified submissions per second with 1, 2 and 4 workers, each worker with a core of its own
// (the workers and the verifier processes they start run on the N quietest CPUs). The queue is filled
// with `jobs` copies of one journal under hashes of their own, so each is replayed and stored as
// a first submission is; the time runs from the workers' start to the last job settled.
int submit(const std::string& kind, const std::string& path, int jobs) {
  const std::string j = readFile(path);
  const int cpus = static_cast<int>(std::thread::hardware_concurrency());
  for (int workers : {1, 2, 4}) {
    Database db(kind);
    for (int i = 0; i < jobs; ++i)
      db.store->enqueueJob(scores::journalHash(j) + "-" + std::to_string(i), j, "127.0.0.1", scores::wallMillis(), 0);
    const std::vector<int> quiet = quietCpus();
    pinToSet(std::vector<int>(quiet.begin(), quiet.begin() + workers));
    std::mutex m;
    std::condition_variable cv;
    int settled = 0;
    scores::WorkerOptions wo;
    wo.verifierProgram = QUORIX_SCORES_VERIFIER;
    wo.gameFolder = gameFolder();
    wo.limits.cpuSeconds = 30;
    wo.limits.wallSeconds = 120;
    wo.threads = workers;
    const double cpu0 = selfCpuSeconds() + childCpuSeconds();
    const auto start = Clock::now();
    {
      scores::Workers pool(*db.store, wo, [&](const std::string&) {
        std::lock_guard lock(m);
        ++settled;
        cv.notify_all();
      });
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return settled >= jobs; });
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = selfCpuSeconds() + childCpuSeconds() - cpu0;
    pinTo(0, cpus - 1);
    int accepted = 0;
    for (int i = 0; i < jobs; ++i) {
      auto o = db.store->jobOutcome(scores::journalHash(j) + "-" + std::to_string(i));
      accepted += o && o->state == scores::JobOutcome::Done;
    }
    std::printf(
        "%s, %d worker%s on %d core%s: %d of %d journals accepted in %.2f s: %.1f per second; %.1f ms CPU each "
        "(workers and verifier processes)\n",
        kind.c_str(), workers, workers > 1 ? "s" : "", workers, workers > 1 ? "s" : "", accepted, jobs, wall,
        jobs / wall, cpu * 1e3 / jobs);
    std::fflush(stdout);
  }
  return 0;
}

// The time from a submission to its answer when the instance that took it has no workers and
// another instance (its own connections to the same database) verifies it: the hand-over both
// ways. Against it, the same submissions to one instance that verifies them itself. Each journal
// is new random bytes, which the verifier refuses at once (its start and a parse), so the
// figures are the queue's own; the submissions come at random moments, 0-500 ms apart.
int handoff(const std::string& kind, int n) {
  Database db(kind);
  std::unique_ptr<scores::Store> other = db.another();
  std::mt19937 rng(7);
  for (const bool twoInstances : {false, true}) {
    scores::ServiceOptions so;
    so.verifierProgram = QUORIX_SCORES_VERIFIER;
    so.gameFolder = gameFolder();
    so.answerWait = std::chrono::seconds(60);
    so.verifiers = twoInstances ? 0 : 1;
    scores::Service front(*db.store, so);
    std::unique_ptr<scores::Service> back;
    if (twoInstances) {
      so.verifiers = 1;
      back = std::make_unique<scores::Service>(*other, so);
    }
    std::vector<double> ms;
    int wrong = 0;
    for (int i = -3; i < n; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 500000));
      std::string junk(256, '\0');
      for (char& c : junk) c = static_cast<char>(rng());
      const auto t0 = Clock::now();
      const scores::Answer a = front.submit(junk, "127.0.0.1");
      const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      wrong += a.status != 422;
      if (i >= 0) ms.push_back(took);  // the first three warm the verifier's files up
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    auto pct = [&](double p) { return ms[std::min(ms.size() - 1, static_cast<size_t>(p * ms.size()))]; };
    std::printf(
        "%s, %s: %d submissions, %d not answered 422; submission to answer p50 %.1f ms, p90 %.1f ms, "
        "max %.1f ms, mean %.1f ms\n",
        kind.c_str(), twoInstances ? "verified by another instance" : "verified by its own instance",
        static_cast<int>(ms.size()), wrong, pct(0.5), pct(0.9), ms.back(), sum / static_cast<double>(ms.size()));
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[argc - 1]) == "--log") {
    logRequests = true;
    --argc;
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "verify" && argc == 3) return verify(argv[2]);
  if (mode == "get" && argc == 3) return get(argv[2]);
  if (mode == "rate" && argc == 3) return rate(argv[2]);
  if (mode == "submit" && (argc == 4 || argc == 5))
    return submit(argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : 100);
  if (mode == "handoff" && (argc == 3 || argc == 4))
    return handoff(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 50);
  std::fprintf(
      stderr,
      "usage: bench_scores verify JOURNAL | get|rate sqlite|postgres | submit sqlite|postgres JOURNAL [JOBS] | "
      "handoff sqlite|postgres [N]\n");
  return 2;
}
