// The score service without its transport: what a submission does, and the table file and page
// as they are served, cached in front of the database. The HTTP server (server.h) and the
// submission fuzzer both drive it.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "scores/rules_verifiers.h"
#include "scores/store.h"
#include "scores/verifier.h"
#include "scores/workers.h"

namespace scores {

constexpr size_t kMaxJournalBytes = 2u << 20;

struct ServiceOptions {
  std::string verifierProgram;  // the verifier process to start per submission
  // The verifier of each rules version accepted (rules_verifiers.h); none named: verifierProgram
  // for this build's own version alone.
  RulesVerifiers rulesVerifiers;
  std::string gameFolder;  // the game whose data files replays load
  VerifierLimits limits;
  int submissionsPerMinute = 10;              // per client address
  int verifiers = 2;                          // verification workers in this instance (0: other instances do it)
  int verifyTries = 3;                        // a journal that fails the verifier this often is refused
  std::chrono::milliseconds lease{0};         // a worker's claim on a job (0: the verifier's wall time + 10 s)
  std::chrono::milliseconds poll{500};        // how often idle workers look for jobs other instances queued
  std::chrono::milliseconds answerPoll{200};  // how often a waiting submission asks for other instances' outcome
  // Where the database announces the queue's changes (PostgreSQL), both look this seldom while
  // the announcements are heard; the polls above stand in while the listening connection is down.
  std::chrono::milliseconds fallbackPoll{5000};
  std::chrono::milliseconds answerWait{10000};  // a submission waits this long for its outcome, then 202
  int64_t queueLimit = 1000;                    // jobs waiting across the service past which a submission is 503
  std::chrono::seconds tableRecheck{2};         // how stale the cached table may get when other instances write
  bool logJobs = false;
};

struct Answer {
  int status = 200;
  std::string body;           // JSON
  int retryAfterSeconds = 0;  // for 202, 429 and 503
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
  // and answered with its outcome if that comes within answerWait, else 202. A fault of the
  // service (the database away, the verifier unable to run) is 503 with retryAfterSeconds,
  // never kept as the journal's outcome; 422 is for the journal's own faults.
  Answer submit(const std::string& journal, const std::string& address);
  // What became of a submitted journal: its answer once settled, 202 while it waits, else 404.
  Answer outcome(const std::string& hash);

  struct Table {
    std::string file;  // the 1001 bytes
    std::string etag;  // quoted
    std::string page;  // the HTML page
  };
  std::shared_ptr<const Table> table();
  // True when table() answers from memory, without asking the database.
  bool tableReady() const { return !tableStale_.load(std::memory_order_acquire) && tableNumber_.load() != 0; }
  std::optional<std::string> journal(const std::string& hash) { return store_.journal(hash); }

 private:
  std::shared_ptr<const Table> rebuild();
  struct Wait;  // one submission's wait for its journal's settling
  Answer submitNow(const std::string& journal, const std::string& address);
  std::optional<Answer> receivedBefore(const std::string& hash);
  std::optional<Answer> rulesNotVerified(const std::string& journal) const;
  std::optional<Answer> queueUnlessSettled(const std::string& hash, const std::string& journal,
                                           const std::string& address);
  std::optional<JobOutcome> awaitOutcome(const std::string& hash, Wait& wait);
  Answer outcomeNow(const std::string& hash);
  Answer databaseAway(const std::exception& e);

  Answer settledAnswer(const std::string& hash, const std::optional<JobOutcome>& o);
  void settled(const std::string& hash);  // by a worker of this instance
  void heard(const std::string& hash);    // by any instance
  void listening(bool up);

  Store& store_;
  ServiceOptions options_;

  // Submissions waiting for an outcome, by journal: how many wait, and how often a settling of it
  // was heard. wakeAll_ grows when every waiter should look again.
  struct Waiting {
    int waiters = 0;
    uint64_t heard = 0;
  };
  std::mutex settledMutex_;
  std::condition_variable settledCv_;
  std::map<std::string, Waiting> waiting_;
  uint64_t wakeAll_ = 0;
  std::atomic<bool> listening_{false};  // the queue's announcements are heard
  bool announcementsLost_ = false;      // the listener's own: they were heard, then lost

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

  std::unique_ptr<Workers> workers_;         // stopped before the rest goes
  std::unique_ptr<QueueListener> listener_;  // last: it calls on the workers and the waiters
};

}  // namespace scores
