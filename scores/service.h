// The score service without its transport: what a submission does, and the table file and page
// as they are served, cached in front of the database. The HTTP server (server.h) and the
// submission fuzzer both drive it.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <shared_mutex>
#include <string>

#include "scores/store.h"
#include "scores/verifier.h"

namespace scores {

constexpr size_t kMaxJournalBytes = 2u << 20;

struct ServiceOptions {
  std::string verifierProgram;  // the verifier process to start per submission
  std::string gameFolder;       // the game whose data files replays load
  VerifierLimits limits;
  int submissionsPerMinute = 10;          // per client address
  int verifiers = 2;                      // replays at once
  std::chrono::seconds verifierWait{30};  // a submission waits this long for a free verifier
  std::chrono::seconds tableRecheck{2};   // how stale the cached table may get when other instances write
};

struct Answer {
  int status = 200;
  std::string body;           // JSON
  int retryAfterSeconds = 0;  // for 429 and 503
};

// The journal's hash as the service names it: SHA-256, 64 lowercase hexadecimal digits.
std::string journalHash(const std::string& bytes);

class Service {
 public:
  Service(Store& store, ServiceOptions options);

  // Counts one submission from address against its limit; false: refused (answer filled).
  bool admit(const std::string& address, Answer& refusal);
  // One journal, already read and inflated (at most kMaxJournalBytes).
  Answer submit(const std::string& journal, const std::string& address);

  struct Table {
    std::string file;  // the 1001 bytes
    std::string etag;  // quoted
    std::string page;  // the HTML page
  };
  std::shared_ptr<const Table> table();
  std::optional<std::string> journal(const std::string& hash) { return store_.journal(hash); }

 private:
  std::shared_ptr<const Table> rebuild();

  Store& store_;
  ServiceOptions options_;
  std::counting_semaphore<1024> verifiers_;

  std::mutex rateMutex_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> recent_;

  std::mutex tableMutex_;  // held while rebuilding
  std::shared_ptr<const Table> table_;
  std::atomic<int64_t> tableGameId_{-1};
  std::atomic<bool> tableStale_{true};
  std::atomic<std::chrono::steady_clock::rep> tableCheckedAt_{0};
};

}  // namespace scores
