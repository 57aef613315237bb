/*
 * Runs the threads that claim queued journals, replay them with runVerifier and settle them in the
 * store. Each thread loops in work, calling once until no job is left, then sleeps on cv_ until a
 * wake, a stop or the next poll. mutex_ guards wakes_ and stopping_, while pollMillis_ is atomic
 * because it is set and read outside the lock. identifyStoredGames uses the same choice of
 * verifier but works outside the queue, on its caller's thread.
 */
#include "scores/workers.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "journal/format.h"

namespace scores {

namespace {

using Json = nlohmann::json;

// Player names and error texts may hold invalid UTF-8; the replace handler substitutes it where
// the default would throw.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json gameJson(const GameRecord& g, const char* status) {
  return Json{{"difficulty", g.difficulty}, {"score", g.score},     {"name", g.name},
              {"frame", g.frame},           {"endedAt", g.endedAt}, {"status", status}};
}

// Refusals are kept a day for the outcome address, then forgotten.
constexpr int64_t kKeepRefusals = 24 * 3600 * 1000LL;
constexpr auto kForgetEvery = std::chrono::minutes(10);
// A game may end this far after the server's clock (a player's clock set a little fast).
constexpr int64_t kDateLeeway = 24 * 3600;

}  // namespace

std::string refusalJson(const std::string& why) { return dump(Json{{"accepted", false}, {"error", why}}); }

// games, stored.games and stored.rows are matched by index. In a new journal whose second game was
// recorded before, the first is shown as accepted and the second as already recorded; in a journal
// that is not new, all are already recorded.
StoredAnswer acceptedAnswer(const std::string& hash, bool complete, const std::vector<GameRecord>& games,
                            const JournalStored& stored) {
  Json list = Json::array();
  for (size_t i = 0; i < games.size(); ++i) {
    const bool added = stored.newJournal && i < stored.games.size() && stored.games[i] == GameStored::Added;
    // A play recorded before is answered with the row that has it, its name and date.
    const GameRecord& shown = !added && i < stored.rows.size() ? stored.rows[i] : games[i];
    list.push_back(gameJson(shown, added ? "accepted" : "already recorded"));
  }
  return {200, dump(Json{{"accepted", true}, {"journal", hash}, {"complete", complete}, {"games", list}})};
}

int64_t wallMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Workers::Workers(Store& store, WorkerOptions options, std::function<void(const std::string&)> settled)
    : store_(store), options_(std::move(options)), settled_(std::move(settled)) {
  const auto wall = std::chrono::milliseconds(static_cast<int64_t>(options_.limits.wallSeconds * 1000));
  // With the default 15 s of wall time the lease becomes 25 s and the limit stays. A lease given
  // as 10 s instead cuts the wall time to 9.5 s.
  if (options_.lease.count() <= 0) options_.lease = wall + std::chrono::seconds(10);
  // The verifier is killed before the lease ends, so a job is never held by two live workers.
  if (wall >= options_.lease - std::chrono::milliseconds(500))
    options_.limits.wallSeconds = std::max(0.1, (options_.lease.count() - 500) / 1000.0);
  // With a limit of 0, once would refuse a job on its first claim without replaying it.
  options_.tries = std::max(1, options_.tries);
  pollMillis_ = options_.poll.count();
  // Started last: the threads read options_ and pollMillis_ at once, and options_ without a lock.
  for (int i = 0; i < options_.threads; ++i) threads_.emplace_back([this, i] { work(i); });
}

Workers::~Workers() { stop(); }

void Workers::wake() {
  {
    // A worker that is busy looks again when it is done: more wake-ups than workers are none.
    std::lock_guard lock(mutex_);
    wakes_ = std::min(wakes_ + 1, static_cast<int>(threads_.size()));
  }
  cv_.notify_one();
}

void Workers::wakeAll(std::chrono::milliseconds poll) {
  // Set before the wake-up, so the workers it rouses sleep by the new period next time; a sleeping
  // worker would otherwise finish its old one.
  pollMillis_ = poll.count();
  {
    std::lock_guard lock(mutex_);
    wakes_ = static_cast<int>(threads_.size());
  }
  cv_.notify_all();
}

void Workers::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a worker about to sleep cannot miss it. Workers look at it between
    // jobs, so the joins below wait for replays in progress, and jobs still queued are left there.
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void Workers::work(int index) {
  char host[256] = "";
  // The array starts zeroed and its last byte is held back, so a cut-off host name still ends in a
  // null.
  gethostname(host, sizeof host - 1);
  std::random_device random;
  // The name a claim is made under. The random number tells apart processes whose host name and
  // process id coincide.
  const std::string name = std::string(host) + ":" + std::to_string(getpid()) + ":" + std::to_string(index) + ":" +
                           std::to_string(random());
  auto forgotAt = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    bool worked = false;
    try {
      worked = once(name);
      // One thread per process does the forgetting. The time is noted before the call, so a
      // failure is not tried again for ten minutes.
      if (index == 0 && std::chrono::steady_clock::now() - forgotAt > kForgetEvery) {
        forgotAt = std::chrono::steady_clock::now();
        store_.forgetRefusals(wallMillis() - kKeepRefusals);
      }
    } catch (const std::exception& e) {
      // The database is away: say so once per try and wait a poll before the next.
      std::fprintf(stderr, "quorix-scores: worker: %s\n", e.what());
    }
    // Looks again at once after a job, so a full queue is drained without a wake-up for each
    // journal.
    if (worked) continue;
    std::unique_lock lock(mutex_);
    // The count keeps wake-ups that came while this worker was busy: the wait then returns at
    // once.
    cv_.wait_for(lock, std::chrono::milliseconds(pollMillis_.load()), [&] { return stopping_ || wakes_ > 0; });
    if (wakes_ > 0) --wakes_;
  }
}

int64_t rulesMadeAt() { return QUORIX_RULES_MADE; }

namespace {

// The verifier of the rules the journal names (into rules), else this build's.
const std::string& verifierFor(const WorkerOptions& options, const std::string& bytes, uint64_t* rules = nullptr) {
  uint64_t named = journal::rulesVersion();
  const bool readable = journalRulesVersion(bytes, named);
  // Reports the version even when no verifier is listed for it, so the caller learns the rules
  // named, not the program chosen.
  if (rules) *rules = named;
  const auto verifier = options.rulesVerifiers.find(named);
  return !readable || verifier == options.rulesVerifiers.end() ? options.verifierProgram : verifier->second;
}

}  // namespace

Identified identifyStoredGames(Store& store, const WorkerOptions& options) {
  Identified out;
  for (const UnidentifiedJournal& j : store.unidentifiedJournals()) {
    ++out.journals;
    const Verification v = runVerifier(verifierFor(options, j.bytes), options.gameFolder, j.bytes, options.limits);
    if (!v.ran || !v.ok) {
      ++out.unplayed;
      continue;
    }
    for (const auto& [id, index] : j.games) {
      // Games the replay did not reach or gave no play are passed over and enter neither count.
      if (index < 0 || static_cast<size_t>(index) >= v.games.size() || v.games[index].play.empty()) continue;
      if (store.identifyGame(id, v.games[index].play))
        ++out.games;
      else
        ++out.copies;
    }
  }
  return out;
}

// Reports the first game that fails. Exactly 24 hours ahead still passes: with the server at
// 1000000, an end at 1086400 is accepted and 1086401 refused.
std::string untrueDate(const std::vector<GameRecord>& games, int64_t nowSeconds, bool ownRules) {
  for (const GameRecord& g : games) {
    if (ownRules && g.endedAt < rulesMadeAt())
      return "the journal was refused: its clock says a game ended at " + std::to_string(g.endedAt) +
             ", before the rules it was played by were made (" + std::to_string(rulesMadeAt()) + ")";
    if (g.endedAt > nowSeconds + kDateLeeway)
      return "the journal was refused: its clock says a game ended at " + std::to_string(g.endedAt) +
             ", more than a day after the server's clock (" + std::to_string(nowSeconds) + ")";
  }
  return "";
}

// False means there was nothing to claim; refused and released jobs return true as well.
// Exceptions from the store pass to work, which logs them and waits.
bool Workers::once(const std::string& name) {
  const int64_t now = wallMillis();
  const std::optional<Job> job = store_.claimJob(name, now, now + options_.lease.count());
  if (!job) return false;
  const std::string hash = job->hash;
  const char* what = "accepted";
  std::string why;
  auto refuse = [&](int status, const std::string& text) {
    what = status == kServiceFault ? "not verified (the service's fault)" : "refused";
    why = text;
    store_.refuseJob(*job, status, refusalJson(text), wallMillis());
  };
  // The count includes this claim: with a limit of 3, the fourth claim ends here and the text says
  // the replay stopped 3 times.
  if (job->tries > options_.tries) {
    // Its worker stopped each time it had it: the service's doing, not the journal's.
    refuse(kServiceFault, "the journal could not be verified now: its replay stopped " +
                              std::to_string(job->tries - 1) + " times; try again later");
  } else {
    // The verifier of the rules the journal names; one the service was not given is the
    // journal's own refusal (the submission turns such a journal away before it is queued).
    uint64_t rules = journal::rulesVersion();
    const Verification v = runVerifier(verifierFor(options_, job->bytes, &rules), options_.gameFolder, job->bytes,
                                       options_.limits);
    std::string date;
    // With a limit of 3, a service fault on the first or second try gives the job back, and on the
    // third it is refused with 503. Running out of CPU time is the journal's own fault and gets
    // 422 without another try.
    if (!v.ran && v.serviceFault && job->tries < options_.tries) {
      what = "to be tried again";
      why = v.error;
      store_.releaseJob(*job);
    } else if (!v.ran && v.serviceFault) {
      refuse(kServiceFault, "the journal could not be verified now: " + v.error + "; try again later");
    } else if (!v.ran || !v.ok) {
      refuse(422, "the journal was refused: " + v.error);
    } else if (v.games.empty()) {
      // Needs its own case: both checks after it pass an empty list, so a journal without games
      // would be accepted.
      refuse(422, "the journal holds no finished game");
    } else if (std::any_of(v.games.begin(), v.games.end(), [](const GameRecord& g) { return !g.nameFinished; })) {
      refuse(422, "the journal is incomplete: it ends before the name of its last game was entered");
    } else if (date = untrueDate(v.games, wallMillis() / 1000, rules == journal::rulesVersion()); !date.empty()) {
      refuse(422, date);
    } else {
      // The answer is built in a callback because which games are new is known only once the store
      // has handled them.
      const bool mine = store_.finishJob(*job, v.games, wallMillis(), [&](const JournalStored& stored) {
        return acceptedAnswer(hash, v.complete, v.games, stored);
      });
      if (!mine) what = "taken by another worker";
    }
  }
  if (options_.log)
    std::fprintf(stderr, "quorix-scores: journal %.12s (try %d): %s%s%s\n", hash.c_str(), job->tries, what,
                 why.empty() ? "" : ": ", why.c_str());
  // Runs on the worker's thread, so calls can overlap, and also after a job was released or lost
  // to another worker: the hash alone does not mean there is an outcome.
  if (settled_) settled_(hash);
  return true;
}

}  // namespace scores
