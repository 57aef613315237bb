// The score service without its transport: what a submission does, and the table file and page
// as they are served, cached in front of the database. The HTTP server (server.h) and the
// submission fuzzer both drive it.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "scores/store.h"
#include "scores/verifier.h"
#include "scores/workers.h"

namespace scores {

constexpr size_t kMaxJournalBytes = 2u << 20;

struct ServiceOptions {
  std::string verifierProgram;  // the verifier process to start per submission
  std::string gameFolder;       // the game whose data files replays load
  VerifierLimits limits;
  int submissionsPerMinute = 10;                // per client address
  int verifiers = 2;                            // verification workers in this instance (0: other instances do it)
  int verifyTries = 3;                          // a journal that fails the verifier this often is refused
  std::chrono::milliseconds lease{0};           // a worker's claim on a job (0: the verifier's wall time + 10 s)
  std::chrono::milliseconds poll{500};          // how often idle workers look for jobs other instances queued
  std::chrono::milliseconds answerWait{10000};  // a submission waits this long for its outcome, then 202
  std::chrono::seconds tableRecheck{2};         // how stale the cached table may get when other instances write
  bool logJobs = false;
};

struct Answer {
  int status = 200;
  std::string body;           // JSON
  int retryAfterSeconds = 0;  // for 202 and 429
  std::string location;       // for 202: where the outcome will be
};

// The journal's hash as the service names it: SHA-256, 64 lowercase hexadecimal digits.
std::string journalHash(const std::string& bytes);

class Service {
 public:
  Service(Store& store, ServiceOptions options);
  ~Service();
  // Stops this instance's workers, letting replays in progress finish.
  void stopWorkers();

  // Counts one submission from address against its limit; false: refused (answer filled).
  bool admit(const std::string& address, Answer& refusal);
  // One journal, already read and inflated (at most kMaxJournalBytes): queued for the workers,
  // and answered with its outcome if that comes within answerWait, else 202.
  Answer submit(const std::string& journal, const std::string& address);
  // What became of a submitted journal: its answer once settled, 202 while it waits, else 404.
  Answer outcome(const std::string& hash);

  struct Table {
    std::string file;  // the 1001 bytes
    std::string etag;  // quoted
    std::string page;  // the HTML page
  };
  std::shared_ptr<const Table> table();
  std::optional<std::string> journal(const std::string& hash) { return store_.journal(hash); }

 private:
  std::shared_ptr<const Table> rebuild();

  Answer settledAnswer(const std::string& hash, const std::optional<JobOutcome>& o);
  void settled(const std::string& hash);

  Store& store_;
  ServiceOptions options_;

  std::mutex settledMutex_;
  std::condition_variable settledCv_;
  uint64_t settledCount_ = 0;

  std::mutex rateMutex_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> recent_;

  void refreshTables();

  std::mutex rebuildMutex_;  // held while rebuilding
  std::mutex tableMutex_;    // guards table_
  std::shared_ptr<const Table> table_;
  std::atomic<uint64_t> tableNumber_{0};  // table_'s number; 0: none yet
  std::atomic<int64_t> tableGameId_{-1};
  std::atomic<bool> tableStale_{true};
  std::mutex refreshMutex_;
  std::condition_variable refreshCv_;
  bool refreshStop_ = false;
  std::thread refresher_;  // looks for other instances' games every tableRecheck

  std::unique_ptr<Workers> workers_;  // last: stopped before the rest goes
};

}  // namespace scores
