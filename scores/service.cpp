#include "scores/service.h"

#include <openssl/evp.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "scores/tables.h"

namespace scores {

namespace {

using Json = nlohmann::json;

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Answer refuse(int status, const std::string& why, int retryAfter = 0) {
  return Answer{status, dump(Json{{"accepted", false}, {"error", why}}), retryAfter};
}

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

Service::Service(Store& store, ServiceOptions options)
    : store_(store), options_(std::move(options)), verifiers_(std::clamp(options_.verifiers, 1, 1024)) {}

bool Service::admit(const std::string& address, Answer& refusal) {
  const auto now = std::chrono::steady_clock::now();
  const auto window = std::chrono::minutes(1);
  std::lock_guard lock(rateMutex_);
  if (recent_.size() > 100000)
    std::erase_if(recent_, [&](const auto& e) { return e.second.empty() || now - e.second.back() > window; });
  auto& times = recent_[address];
  while (!times.empty() && now - times.front() > window) times.pop_front();
  if (static_cast<int>(times.size()) >= options_.submissionsPerMinute) {
    const auto wait = std::chrono::duration_cast<std::chrono::seconds>(times.front() + window - now).count() + 1;
    refusal = refuse(429, "too many submissions from this address; try again in a minute", static_cast<int>(wait));
    return false;
  }
  times.push_back(now);
  return true;
}

Answer Service::submit(const std::string& journal, const std::string& address) {
  if (journal.empty()) return refuse(400, "the request holds no journal");
  if (journal.size() > kMaxJournalBytes) return refuse(413, "a journal may be at most 2 MB");
  const std::string hash = journalHash(journal);

  auto sameAgain = [&](const std::vector<GameRecord>& games) {
    Json list = Json::array();
    for (const GameRecord& g : games) list.push_back(gameJson(g, "already recorded"));
    return Answer{200, dump(Json{{"accepted", true},
                                 {"journal", hash},
                                 {"games", list},
                                 {"message", "this journal was received before; nothing changed"}})};
  };
  if (auto known = store_.gamesOfJournal(hash)) return sameAgain(*known);

  if (!verifiers_.try_acquire_for(options_.verifierWait))
    return refuse(503, "the server is busy checking other games; try again later", 30);
  Verification v = runVerifier(options_.verifierProgram, options_.gameFolder, journal, options_.limits);
  verifiers_.release();

  if (!v.ran) return refuse(422, "the journal was refused: " + v.error);
  if (!v.ok) return refuse(422, "the journal was refused: " + v.error);
  if (v.games.empty()) return refuse(422, "the journal holds no finished game");

  JournalStored stored = store_.addJournal(hash, journal, address, static_cast<int64_t>(std::time(nullptr)), v.games);
  if (!stored.newJournal) {
    if (auto known = store_.gamesOfJournal(hash)) return sameAgain(*known);
  }
  Json list = Json::array();
  bool anyAdded = false;
  for (size_t i = 0; i < v.games.size(); ++i) {
    const bool added = i < stored.games.size() && stored.games[i] == GameStored::Added;
    anyAdded |= added;
    list.push_back(gameJson(v.games[i], added ? "accepted" : "already recorded"));
  }
  if (anyAdded) tableStale_ = true;
  return Answer{200, dump(Json{{"accepted", true}, {"journal", hash}, {"complete", v.complete}, {"games", list}})};
}

std::shared_ptr<const Service::Table> Service::table() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto recheck = std::chrono::duration_cast<std::chrono::steady_clock::duration>(options_.tableRecheck).count();
  std::shared_ptr<const Table> current = std::atomic_load(&table_);
  const bool due = now - tableCheckedAt_.load() >= recheck;
  if (current && !tableStale_ && !due) return current;
  // One request rebuilds; the others keep serving the table they have (a first one waits).
  std::unique_lock lock(tableMutex_, std::defer_lock);
  if (!current) {
    lock.lock();
    if ((current = std::atomic_load(&table_))) return current;
    return rebuild();
  }
  if (!lock.try_lock()) return current;
  try {
    return rebuild();
  } catch (const std::exception&) {
    tableStale_ = true;
    return current;  // the database is away: the last table stands
  }
}

std::shared_ptr<const Service::Table> Service::rebuild() {
  tableCheckedAt_ = std::chrono::steady_clock::now().time_since_epoch().count();
  const bool stale = tableStale_.exchange(false);
  const int64_t latest = store_.latestGameId();
  std::shared_ptr<const Table> current = std::atomic_load(&table_);
  if (current && !stale && latest == tableGameId_) return current;
  auto t = std::make_shared<Table>();
  const Tables tables = readTables(store_);
  t->file = tableFile(tables);
  t->page = tablesPage(tables);
  t->etag = "\"" + journalHash(t->file).substr(0, 32) + "\"";
  tableGameId_ = latest;
  std::shared_ptr<const Table> result = t;
  std::atomic_store(&table_, result);
  return result;
}

}  // namespace scores
