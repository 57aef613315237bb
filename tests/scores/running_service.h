// The service as the tests run it: its HTTP server on 127.0.0.1 (any free port) over a store,
// replaying with the real verifier in the tests' game folder, stopped when the test is done; and
// workers in this process that take its queued journals.
#pragma once
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "game_dir.h"
#include "scores/server.h"
#include "scores/service.h"
#include "scores/workers.h"

class RunningService {
 public:
  explicit RunningService(scores::Store& store, scores::ServiceOptions so = {}, scores::ServerOptions ho = {}) {
    if (so.verifierProgram.empty()) so.verifierProgram = QUORIX_SCORES_VERIFIER;
    so.gameFolder = replayGameFolder();
    ho.log = false;
    service_ = std::make_unique<scores::Service>(store, so);
    http_ = std::make_unique<scores::HttpServer>(*service_, ho);
    std::string error;
    port_ = http_->bind("127.0.0.1", 0, error);
    if (port_ <= 0) throw std::runtime_error(error);
    thread_ = std::thread([this] { http_->run(); });
  }
  ~RunningService() {
    http_->stop();
    thread_.join();
  }
  RunningService(const RunningService&) = delete;
  RunningService& operator=(const RunningService&) = delete;

  int port() const { return port_; }
  scores::Service& service() { return *service_; }
  // The address of path on this server, as inet is given it.
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30);
    return c;
  }
  httplib::Result submit(const std::string& body, const std::string& encoding = "") const {
    httplib::Headers h;
    if (!encoding.empty()) h.emplace("Content-Encoding", encoding);
    return client().Post("/v1/submissions", h, body, "application/octet-stream");
  }
  std::string table() const {
    auto r = client().Get("/v1/global.dat");
    return r && r->status == 200 ? r->body : "";
  }

 private:
  std::unique_ptr<scores::Service> service_;
  std::unique_ptr<scores::HttpServer> http_;
  std::thread thread_;
  int port_ = 0;
};

// The test verifier that misbehaves as `how` ("count": the real one, leaving a mark per run in
// folder/runs), as a link named for it in folder.
inline std::string misbehavingVerifier(const std::filesystem::path& folder, const std::string& how) {
  const std::filesystem::path p = folder / ("verifier-" + how);
  if (!std::filesystem::exists(p)) std::filesystem::create_symlink(QUORIX_MISBEHAVING_VERIFIER, p);
  return p.string();
}

// Starts the quorix-scores program with these arguments, its standard error into stderrPath when
// one is given; the child's process id (below 0 when none could be made).
inline pid_t startScoresProgram(std::vector<std::string> args, const std::string& stderrPath = "") {
  args.insert(args.begin(), QUORIX_SCORES_PROGRAM);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!stderrPath.empty()) (void)!freopen(stderrPath.c_str(), "w", stderr);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Workers in this process with the given verifier: one thread, looking for jobs every 50 ms.
inline scores::WorkerOptions inProcessWorkers(const std::string& verifier = QUORIX_SCORES_VERIFIER) {
  scores::WorkerOptions w;
  w.verifierProgram = verifier;
  w.gameFolder = replayGameFolder();
  w.threads = 1;
  w.poll = std::chrono::milliseconds(50);
  return w;
}
