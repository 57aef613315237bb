// The score service's records: every journal it accepted (kept whole, by its hash) and every
// finished game a replay of it produced. The same schema and migrations run on SQLite (a file in
// the data folder) and on PostgreSQL; every statement takes its values as bound parameters.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scores {

struct GameRecord {
  int difficulty = 0;
  int32_t score = 0;
  std::string name;  // bytes as typed
  uint32_t frame = 0;
  int64_t endedAt = 0;
  std::string journalHash;
};

// What storing a game did.
enum class GameStored { Added, AlreadyKnown };

struct JournalStored {
  bool newJournal = false;        // false: this journal was stored before, nothing changed
  std::vector<GameStored> games;  // one per game given, in order (empty when !newJournal)
};

class Store {
 public:
  virtual ~Store() = default;
  // The games stored with this journal, in the order its replay produced them; nothing if the
  // journal is unknown.
  virtual std::optional<std::vector<GameRecord>> gamesOfJournal(const std::string& hash) = 0;
  // Stores the journal and its games in one transaction. A game seen before (the same game in
  // another journal, e.g. a cut copy of this one) is kept once.
  virtual JournalStored addJournal(const std::string& hash, const std::string& bytes, const std::string& address,
                                   int64_t receivedAt, const std::vector<GameRecord>& games) = 0;
  // The best games of a difficulty, best first; ties go to the earlier game.
  virtual std::vector<GameRecord> best(int difficulty, int limit) = 0;
  virtual std::optional<std::string> journal(const std::string& hash) = 0;
  // Grows whenever a game is added (by any server instance sharing the database).
  virtual int64_t latestGameId() = 0;
  virtual int schemaVersion() = 0;
};

// Opens (creating) DIR/scores.sqlite. Throws std::runtime_error with the reason on failure.
std::unique_ptr<Store> openSqliteStore(const std::string& dir);
// Opens a PostgreSQL database given as a postgresql:// address. Throws on failure.
std::unique_ptr<Store> openPostgresStore(const std::string& url, int connections = 4);

}  // namespace scores
