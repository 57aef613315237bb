// The verification workers: threads that take journals from the queue table (store.h), replay
// each in the sandboxed verifier process, and settle the job with the games it stored. Any
// number of them, in any number of server instances (or instances started as workers only),
// share one queue; a job whose worker died is taken again when its lease runs out, and a
// journal that keeps failing the verifier is refused after a few tries.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scores/rules_verifiers.h"
#include "scores/store.h"
#include "scores/verifier.h"

namespace scores {

struct WorkerOptions {
  std::string verifierProgram;    // for this build's rules version
  RulesVerifiers rulesVerifiers;  // for each version accepted, this build's among them
  std::string gameFolder;
  VerifierLimits limits;
  int threads = 2;
  int tries = 3;  // a journal the verifier fails on this many times (crash, time out) is refused
  // How long a worker's claim on a job holds; another worker takes the job after that. Always
  // longer than the verifier's wall time, so a live worker never loses its job.
  std::chrono::milliseconds lease{0};   // 0: the wall time and 10 s more
  std::chrono::milliseconds poll{500};  // how often an idle worker looks for other instances' jobs
  bool log = false;                     // a line on standard error per job
};

class Workers {
 public:
  // settled: called with the journal's hash after each job this process settles.
  Workers(Store& store, WorkerOptions options, std::function<void(const std::string&)> settled = {});
  ~Workers();  // stops, letting replays in progress finish
  // A job was queued: an idle worker looks now rather than at its next poll.
  void wake();
  // Every idle worker looks now, and from then on every poll (the queue's notifications came or
  // went: how often to look without them).
  void wakeAll(std::chrono::milliseconds poll);
  void stop();

 private:
  void work(int index);
  bool once(const std::string& name);

  Store& store_;
  WorkerOptions options_;
  std::function<void(const std::string&)> settled_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int wakes_ = 0;
  bool stopping_ = false;
  std::atomic<int64_t> pollMillis_;
  std::vector<std::thread> threads_;
};

// The status of an answer that is the service's fault, not the journal's: the submission is
// asked to come again (Retry-After), and the outcome is not kept for the next one.
constexpr int kServiceFault = 503;
constexpr int kServiceFaultRetrySeconds = 60;

// When this build's rules came to be (seconds since 1970): no game they replay ended before.
int64_t rulesMadeAt();
// Why the games' recorded clock cannot be true (before the rules were made, or more than a day
// after nowSeconds); empty when it can. ownRules false: the games were played by an older
// version's rules, made before this build's, so only the day after nowSeconds bounds them.
std::string untrueDate(const std::vector<GameRecord>& games, int64_t nowSeconds, bool ownRules = true);

// The answers a submission gets, as JSON bodies.
std::string refusalJson(const std::string& why);
// The games of an accepted journal, each "accepted" or "already recorded" (stored says which).
StoredAnswer acceptedAnswer(const std::string& hash, bool complete, const std::vector<GameRecord>& games,
                            const JournalStored& stored);

// What identifying the games stored before plays were known did.
struct Identified {
  int games = 0;     // games that now have their play
  int copies = 0;    // games that were another game's play, stored later: gone
  int journals = 0;  // journals replayed
  int unplayed = 0;  // journals this build could not replay (another rules build): their games stay as they are
};
// Replays the journals of games stored without their play (a database from before plays were
// identified) and gives each game its play; where two games are one play, the one stored first
// stays and the other goes.
Identified identifyStoredGames(Store& store, const WorkerOptions& options);

// Milliseconds of the wall clock: leases are compared across machines.
int64_t wallMillis();

}  // namespace scores
