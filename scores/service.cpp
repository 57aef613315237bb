#include "scores/service.h"

#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "journal/format.h"
#include "scores/tables.h"

namespace scores {

namespace {

using Json = nlohmann::json;

// How soon a submission turned away for a full queue is asked to come back.
constexpr int kBusyRetrySeconds = 30;

// Player names are raw bytes and may not be valid UTF-8; the replace handler substitutes such
// bytes where the default handler would throw.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Answer refuse(int status, const std::string& why, int retryAfter = 0) {
  return Answer{status, refusalJson(why), retryAfter, {}};
}

// High half of the byte first: 0xA7 gives "a7", so a 32-byte digest becomes 64 digits.
std::string toHex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += d[p[i] >> 4];
    out += d[p[i] & 15];
  }
  return out;
}

Json gameJson(const GameRecord& g, const char* status) {
  return Json{{"difficulty", g.difficulty}, {"score", g.score},     {"name", g.name},
              {"frame", g.frame},           {"endedAt", g.endedAt}, {"status", status}};
}

}  // namespace

std::string journalHash(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  return toHex(md, n);
}

Service::Service(Store& store, ServiceOptions options) : store_(store), options_(std::move(options)) {
  if (options_.rulesVerifiers.empty()) options_.rulesVerifiers[journal::rulesVersion()] = options_.verifierProgram;
  refresher_ = std::thread([this] { refreshTables(); });
  if (options_.verifiers > 0) {
    WorkerOptions w;
    w.verifierProgram = options_.verifierProgram;
    w.rulesVerifiers = options_.rulesVerifiers;
    w.gameFolder = options_.gameFolder;
    w.limits = options_.limits;
    w.threads = std::min(options_.verifiers, 1024);
    w.tries = options_.verifyTries;
    w.lease = options_.lease;
    w.poll = options_.poll;
    w.log = options_.logJobs;
    workers_ = std::make_unique<Workers>(store_, w, [this](const std::string& hash) { settled(hash); });
  }
  QueueEvents events;
  events.queued = [this] {
    if (workers_) workers_->wake();
  };
  // Another instance's settling wakes the submissions here waiting for it; the games it added
  // reach this instance's table through the refresher, off the requests' path.
  events.settled = [this](const std::string& hash) { heard(hash); };
  events.listening = [this](bool up) { listening(up); };
  listener_ = store_.listen(std::move(events));
}

Service::~Service() {
  listener_.reset();
  stopWorkers();
  {
    std::lock_guard lock(refreshMutex_);
    refreshStop_ = true;
  }
  refreshCv_.notify_all();
  refresher_.join();
}

void Service::stopWorkers() {
  if (workers_) workers_->stop();
}

void Service::settled(const std::string& hash) {
  tableStale_ = true;  // a game may have been added
  heard(hash);
}

void Service::heard(const std::string& hash) {
  {
    std::lock_guard lock(settledMutex_);
    const auto it = waiting_.find(hash);
    if (it == waiting_.end()) return;
    ++it->second.heard;
  }
  settledCv_.notify_all();
}

void Service::listening(bool up) {
  if (up == listening_.exchange(up)) return;
  if (!up)
    std::fprintf(stderr,
                 "quorix-scores: lost the database's queue announcements; polling the queue until they are "
                 "back\n");
  else if (announcementsLost_)
    std::fprintf(stderr, "quorix-scores: hearing the database's queue announcements again\n");
  announcementsLost_ = !up;
  // Everyone looks once: what was announced while nobody listened is found so.
  if (workers_) workers_->wakeAll(up ? options_.fallbackPoll : options_.poll);
  {
    std::lock_guard lock(settledMutex_);
    ++wakeAll_;
  }
  settledCv_.notify_all();
}

// A sliding one-minute window per address. Refused attempts are not recorded, so retrying too
// early does not lengthen the wait.
bool Service::admit(const std::string& address, Answer& refusal) {
  const auto now = std::chrono::steady_clock::now();
  const auto window = std::chrono::minutes(1);
  std::lock_guard lock(rateMutex_);
  // Keeps the map from growing with addresses that have gone quiet: past 100000 entries, those
  // without a submission in the last minute are dropped.
  if (recent_.size() > 100000)
    std::erase_if(recent_, [&](const auto& e) { return e.second.empty() || now - e.second.back() > window; });
  auto& times = recent_[address];
  while (!times.empty() && now - times.front() > window) times.pop_front();
  if (static_cast<int>(times.size()) >= options_.submissionsPerMinute) {
    // The cast rounds down, so one second is added: if the oldest entry is 20.4 s old, 39.6 s
    // remain, which becomes 39 and then 40.
    const auto wait = std::chrono::duration_cast<std::chrono::seconds>(times.front() + window - now).count() + 1;
    refusal = refuse(429, "too many submissions from this address; try again in a minute", static_cast<int>(wait));
    return false;
  }
  times.push_back(now);
  return true;
}

Answer Service::settledAnswer(const std::string& hash, const std::optional<JobOutcome>& o) {
  if (o && (o->state == JobOutcome::Done || o->state == JobOutcome::Refused))
    return Answer{o->status, o->body, o->status == kServiceFault ? kServiceFaultRetrySeconds : 0, {}};
  const std::string where = "/v1/submissions/" + hash;
  return Answer{202,
                dump(Json{{"journal", hash},
                          {"state", o && o->state == JobOutcome::Running ? "running" : "queued"},
                          {"outcome", where},
                          {"message", "the journal is waiting for its replay; its outcome will be at " + where}}),
                1, where};
}

Answer Service::databaseAway(const std::exception& e) {
  std::fprintf(stderr, "quorix-scores: %s\n", e.what());
  return refuse(kServiceFault, "the score database cannot be reached now; try again later", kServiceFaultRetrySeconds);
}

Answer Service::submit(const std::string& journal, const std::string& address) {
  try {
    return submitNow(journal, address);
  } catch (const std::exception& e) {
    return databaseAway(e);
  }
}

Answer Service::outcome(const std::string& hash) {
  try {
    return outcomeNow(hash);
  } catch (const std::exception& e) {
    return databaseAway(e);
  }
}

// Waiting from before the job is queued, so that no settling of it goes unheard.
struct Service::Wait {
  Service& s;
  std::map<std::string, Waiting>::iterator at;
  Wait(Service& service, const std::string& hash) : s(service) {
    std::lock_guard lock(s.settledMutex_);
    at = s.waiting_.try_emplace(hash).first;
    ++at->second.waiters;
  }
  ~Wait() {
    std::lock_guard lock(s.settledMutex_);
    if (--at->second.waiters == 0) s.waiting_.erase(at);
  }
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;
};

Answer Service::submitNow(const std::string& journal, const std::string& address) {
  if (journal.empty()) return refuse(400, "the request holds no journal");
  if (journal.size() > kMaxJournalBytes) return refuse(413, "a journal may be at most 2 MB");
  const std::string hash = journalHash(journal);
  if (auto before = receivedBefore(hash)) return *before;
  if (auto unplayable = rulesNotVerified(journal)) return *unplayable;
  Wait wait(*this, hash);
  if (auto full = queueUnlessSettled(hash, journal, address)) return *full;
  return settledAnswer(hash, awaitOutcome(hash, wait));
}

// A journal whose games were all other journals' plays has none of its own: its job's answer
// says whose they are.
std::optional<Answer> Service::receivedBefore(const std::string& hash) {
  auto known = store_.gamesOfJournal(hash);
  if (!known || known->empty()) return std::nullopt;
  Json list = Json::array();
  for (const GameRecord& g : *known) list.push_back(gameJson(g, "already recorded"));
  return Answer{200,
                dump(Json{{"accepted", true},
                          {"journal", hash},
                          {"games", list},
                          {"message", "this journal was received before; nothing changed"}}),
                0,
                {}};
}

// A journal of rules no verifier here plays is no forgery: it is answered as such at once, and
// nothing of it is kept (it is verified once a verifier of its rules is installed).
std::optional<Answer> Service::rulesNotVerified(const std::string& journal) const {
  uint64_t rules = 0;
  if (!journalRulesVersion(journal, rules) || options_.rulesVerifiers.count(rules)) return std::nullopt;
  const std::string why = "the journal was recorded under rules version " + journal::rulesVersionText(rules) +
                          ", which this service does not verify (it verifies rules " +
                          versionsText(options_.rulesVerifiers) + "); it is not judged a forgery";
  return Answer{
      422, dump(Json{{"accepted", false}, {"error", why}, {"rules", journal::rulesVersionText(rules)}}), 0, {}};
}

// Queues the journal's job unless it has one, or had one settled other than by a service fault;
// answers only when the queue is full.
std::optional<Answer> Service::queueUnlessSettled(const std::string& hash, const std::string& journal,
                                                  const std::string& address) {
  const std::optional<JobOutcome> o = store_.jobOutcome(hash);
  if (o && !(o->state == JobOutcome::Refused && o->status == kServiceFault)) return std::nullopt;
  const Enqueued e = store_.enqueueJob(hash, journal, address, wallMillis(), options_.queueLimit);
  if (e == Enqueued::Full)
    return refuse(503, "too many journals are waiting for their replay; nothing was stored, try again later",
                  kBusyRetrySeconds);
  if (e == Enqueued::Added && workers_) workers_->wake();
  return std::nullopt;
}

// Waits for the outcome: this instance's workers say when they settle a job, and so do other
// instances' through the database's announcements where it makes them; else (and in case one
// was missed) the database is asked again every little while.
std::optional<JobOutcome> Service::awaitOutcome(const std::string& hash, Wait& wait) {
  const auto until = std::chrono::steady_clock::now() + options_.answerWait;
  for (;;) {
    uint64_t heardBefore, wokenBefore;
    {
      std::lock_guard lock(settledMutex_);
      heardBefore = wait.at->second.heard;
      wokenBefore = wakeAll_;
    }
    std::optional<JobOutcome> o = store_.jobOutcome(hash);
    if (o && (o->state == JobOutcome::Done || o->state == JobOutcome::Refused)) {
      // Settled by another instance's worker, perhaps: the table here is brought up to date
      // before the player's next request (inet fetches it right after).
      if (o->state == JobOutcome::Done) tableStale_ = true;
      return o;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return o;
    const auto poll = listening_ ? options_.fallbackPoll : options_.answerPoll;
    std::unique_lock lock(settledMutex_);
    settledCv_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(until - now, poll),
                        [&] { return wait.at->second.heard != heardBefore || wakeAll_ != wokenBefore; });
  }
}

Answer Service::outcomeNow(const std::string& hash) {
  std::optional<JobOutcome> o = store_.jobOutcome(hash);
  if (!o) {
    // A journal stored before the queue kept outcomes.
    auto known = store_.gamesOfJournal(hash);
    if (!known) return Answer{404, dump(Json{{"error", "no journal with that hash was submitted"}}), 0, {}};
    Json list = Json::array();
    for (const GameRecord& g : *known) list.push_back(gameJson(g, "accepted"));
    return Answer{200, dump(Json{{"accepted", true}, {"journal", hash}, {"games", list}}), 0, {}};
  }
  return settledAnswer(hash, o);
}

namespace {
// Every table a service makes gets a number of its own, across services.
std::atomic<uint64_t> tableNumbers{0};
}  // namespace

std::shared_ptr<const Service::Table> Service::table() {
  if (!tableStale_.load(std::memory_order_acquire)) {
    // Each thread keeps the table it served last and takes the new one only when it changes,
    // so serving it touches no lock and no count other threads touch.
    thread_local uint64_t cachedNumber = 0;
    // Shared by all Service objects on this thread, which is why table numbers must be unique
    // across services.
    thread_local std::shared_ptr<const Table> cached;
    const uint64_t number = tableNumber_.load(std::memory_order_acquire);
    if (number != 0 && number == cachedNumber) return cached;
    if (number != 0) {
      // The table and its number are copied under the mutex rebuild() stores them under, so the
      // cached pair matches.
      std::lock_guard lock(tableMutex_);
      cached = table_;
      cachedNumber = tableNumber_.load();
      return cached;
    }
  }
  // Rebuilt by one request; the others keep serving the table they have (a first one waits).
  std::shared_ptr<const Table> current;
  {
    std::lock_guard g(tableMutex_);
    current = table_;
  }
  if (!current) {
    std::lock_guard r(rebuildMutex_);
    {
      std::lock_guard g(tableMutex_);
      if (table_) return table_;
    }
    // With no older table to serve, a database error goes to the caller. tableNumber_ stays 0, so
    // the next call tries again.
    return rebuild();
  }
  std::unique_lock r(rebuildMutex_, std::try_to_lock);
  if (!r.owns_lock()) return current;
  try {
    return rebuild();
  } catch (const std::exception&) {
    // rebuild() cleared the flag before failing; without raising it again, requests would stop
    // retrying.
    tableStale_ = true;
    return current;  // the database is away: the last table stands
  }
}

void Service::refreshTables() {
  std::unique_lock lock(refreshMutex_);
  while (!refreshStop_) {
    refreshCv_.wait_for(lock, options_.tableRecheck, [&] { return refreshStop_; });
    if (refreshStop_) return;
    // Released during the rebuild so the destructor can set the stop flag without waiting for the
    // database.
    lock.unlock();
    // Games other instances added: rebuilt here, off every request's path.
    if (std::unique_lock r(rebuildMutex_, std::try_to_lock); r.owns_lock()) try {
        rebuild();
      } catch (const std::exception&) {
      }
    lock.lock();
  }
}

// The caller must hold rebuildMutex_.
std::shared_ptr<const Service::Table> Service::rebuild() {
  // Cleared before reading, so a game settled during the read raises it again and causes another
  // rebuild.
  const bool stale = tableStale_.exchange(false);
  // Read before the tables: a game added in between costs one extra rebuild, whereas the opposite
  // order could miss it.
  const int64_t latest = store_.latestGameId();
  std::shared_ptr<const Table> current;
  {
    std::lock_guard g(tableMutex_);
    current = table_;
  }
  if (current && !stale && latest == tableGameId_) return current;
  auto t = std::make_shared<Table>();
  const Tables tables = readTables(store_);
  t->file = tableFile(tables);
  t->page = tablesPage(tables);
  t->etag = "\"" + journalHash(t->file).substr(0, 32) + "\"";
  // Set after the tables were read, so a failed rebuild leaves the old id and the new games are
  // still noticed later.
  tableGameId_ = latest;
  std::shared_ptr<const Table> result = t;
  {
    std::lock_guard g(tableMutex_);
    table_ = result;
    tableNumber_ = ++tableNumbers;
  }
  return result;
}

}  // namespace scores
