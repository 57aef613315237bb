// The score service's records: every journal it accepted (kept whole, by its hash) and every
// finished game a replay of it produced. The same schema and migrations run on SQLite (a file in
// the data folder) and on PostgreSQL; every statement takes its values as bound parameters.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scores {

struct GameRecord {
  int difficulty = 0;
  int32_t score = 0;
  std::string name;  // bytes as typed
  uint32_t frame = 0;
  int64_t endedAt = 0;
  std::string journalHash;
  // The play's identity (32 bytes, see journal::FinishedGame): one row per play. Empty for a game
  // stored before identities were kept whose journal no longer replays here.
  std::string play{};
  bool nameFinished = true;  // false: its journal ended during the name entry
  int64_t startedAt = 0;     // when the game started, by its journal's clock (0: not known)
};

// What storing a game did.
enum class GameStored { Added, AlreadyKnown };

struct JournalStored {
  bool newJournal = false;        // false: this journal was stored before, nothing changed
  std::vector<GameStored> games;  // one per game given, in order (empty when !newJournal)
  // One per game given: the row that holds its play, this journal's or the earlier one's.
  std::vector<GameRecord> rows;
};

// A journal some of whose games were stored before their plays were identified.
struct UnidentifiedJournal {
  std::string hash, bytes;
  std::vector<std::pair<int64_t, int>> games;  // the games' row ids and their places in the journal
};

// A journal waiting for (or done with) its replay: the verification queue's row.
struct Job {
  int64_t id = 0;
  std::string hash, bytes, address;
  int64_t receivedAt = 0;
  int tries = 0;       // how many times a worker has taken it, this time included
  std::string worker;  // the worker that holds it
};

// Where a journal's verification stands, and once settled, the answer a submission gets.
struct JobOutcome {
  enum State { Queued, Running, Done, Refused } state = Queued;
  int status = 0;    // Done and Refused: the HTTP status of the answer
  std::string body;  // and its JSON
  int tries = 0;
};

// What queueing a journal did.
enum class Enqueued {
  Added,  // queued now
  Known,  // it has a job already (queued, running or settled): nothing changed
  Full,   // the queue holds its limit of jobs waiting: nothing stored
};

// What a queue listener hears, from every instance sharing the database (this one included).
struct QueueEvents {
  std::function<void()> queued;                          // a job was queued or given back
  std::function<void(const std::string& hash)> settled;  // a job was settled
  std::function<void(bool)> listening;                   // the listening connection came up, or was lost
};

// Hears the queue's notifications on a connection of its own until destroyed.
class QueueListener {
 public:
  virtual ~QueueListener() = default;
};

// What finishing a job stores as its outcome, made from what storing the games did.
struct StoredAnswer {
  int status = 200;
  std::string body;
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
  // The journals with games whose play is not known (stored before plays were identified),
  // those of the earliest games first.
  virtual std::vector<UnidentifiedJournal> unidentifiedJournals() = 0;
  // Gives the game its play. Where another game has that play already, the one stored first
  // keeps it and the other goes; false when this one went.
  virtual bool identifyGame(int64_t gameId, const std::string& play) = 0;

  // ---- The verification queue (times in milliseconds of the wall clock) ----
  // Queues the journal, unless it has a job already or waitingLimit jobs (0: no limit) are
  // queued or running across every instance. The count and the insert are one step: no two
  // instances both take the last place.
  virtual Enqueued enqueueJob(const std::string& hash, const std::string& bytes, const std::string& address,
                              int64_t receivedAt, int64_t waitingLimit) = 0;
  // Jobs queued or running.
  virtual int64_t jobsWaiting() = 0;
  // Takes the oldest job that is queued, or running with its lease run out (its worker died),
  // for this worker until leaseUntil. No two workers hold a job at once.
  virtual std::optional<Job> claimJob(const std::string& worker, int64_t now, int64_t leaseUntil) = 0;
  // Stores the journal and its games, and marks the job done with the answer made from what was
  // stored, in one transaction. False (and nothing stored) if the job is no longer this worker's.
  virtual bool finishJob(const Job& job, const std::vector<GameRecord>& games, int64_t now,
                         const std::function<StoredAnswer(const JournalStored&)>& answer) = 0;
  // Settles the job as refused with this answer; the journal's bytes are dropped.
  virtual bool refuseJob(const Job& job, int status, const std::string& body, int64_t now) = 0;
  // Gives the job back to the queue for another try.
  virtual bool releaseJob(const Job& job) = 0;
  virtual std::optional<JobOutcome> jobOutcome(const std::string& hash) = 0;
  // Forgets refusals settled before this time (their rows only answer the outcome address).
  virtual int64_t forgetRefusals(int64_t before) = 0;
  // PostgreSQL: a connection of its own listens for the notifications that queueing and
  // settling a job send (in the change's own transaction), and a thread of its own calls
  // events, reconnecting when the connection is lost. Nothing on SQLite, which has none: its
  // users poll.
  virtual std::unique_ptr<QueueListener> listen(QueueEvents events) = 0;
};

// Opens (creating) DIR/scores.sqlite. Throws std::runtime_error with the reason on failure.
std::unique_ptr<Store> openSqliteStore(const std::string& dir);
// Opens a PostgreSQL database given as a postgresql:// address. Throws on failure.
std::unique_ptr<Store> openPostgresStore(const std::string& url, int connections = 4);

}  // namespace scores
