/*
 * Stores journals, their games and the verification queue in SQLite or PostgreSQL through one set
 * of SQL statements. A store operation borrows a connection from a pool, opens a transaction where
 * several statements must hold together, and hands result rows to a callback that copies them out.
 * A journal enters as a queued job, is claimed under a time-limited lease, and is either settled,
 * with its games inserted in the same transaction, or put back. On PostgreSQL, changes to the
 * queue are also announced to other instances, which a separate listening connection and thread
 * pick up. The schema is brought up to date before the store can be used.
 */
#include "scores/store.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace scores {

namespace {

// A statement parameter with its type. Int uses i, Text and Blob use s, and Null uses neither. The
// kind decides how each driver binds it, so bytes that may hold zeros must go in as Blob.
struct Value {
  enum Kind { Int, Text, Blob, Null } kind;
  int64_t i = 0;
  std::string s;
};
Value integer(int64_t v) { return {Value::Int, v, {}}; }
Value text(std::string v) { return {Value::Text, 0, std::move(v)}; }
Value blob(std::string v) { return {Value::Blob, 0, std::move(v)}; }
Value null() { return {Value::Null, 0, {}}; }

// The current row of a running statement, valid only during the callback it is passed to. It
// borrows the driver's result, so callbacks copy out what they keep.
class Row {
 public:
  virtual ~Row() = default;
  virtual int64_t integer(int column) const = 0;
  virtual std::string text(int column) const = 0;
  virtual std::string blob(int column) const = 0;
  virtual int columns() const = 0;
};
using RowFn = std::function<void(const Row&)>;

// Picks the column types of the migrations and the locking clauses. Statements that need neither
// are shared by both databases.
enum class Dialect { Sqlite, Postgres };

// One database connection. Statements name their parameters $1, $2… in both dialects.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual Dialect dialect() const = 0;
  // Runs one statement; returns the number of rows it changed. Throws on a database error.
  virtual int64_t run(const std::string& sql, const std::vector<Value>& params, const RowFn& each = {}) = 0;
  // Runs a script of statements without parameters (the migrations).
  virtual void script(const std::string& sql) = 0;
  // Opens a transaction that may write. SQLite takes its single write lock here already, while
  // PostgreSQL takes row locks as statements need them.
  virtual void begin() = 0;
  // Called each time the connection is borrowed, before its first statement. It does nothing by
  // default; the PostgreSQL connection uses it to reconnect.
  virtual void healthCheck() {}
};

// ---- SQLite ----

class SqliteRow : public Row {
 public:
  explicit SqliteRow(sqlite3_stmt* s) : s_(s) {}
  int columns() const override { return sqlite3_column_count(s_); }
  int64_t integer(int c) const override { return sqlite3_column_int64(s_, c); }
  std::string text(int c) const override {
    // The text must be fetched before its length is asked for, because fetching may convert the
    // value and change its byte count. A NULL column reads as an empty string.
    const unsigned char* t = sqlite3_column_text(s_, c);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_, c))) : "";
  }
  std::string blob(int c) const override {
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come out
    // as an empty string. For a game's play this means that empty stands for not identified yet.
    const void* b = sqlite3_column_blob(s_, c);
    return b ? std::string(static_cast<const char*>(b), static_cast<size_t>(sqlite3_column_bytes(s_, c))) : "";
  }

 private:
  sqlite3_stmt* s_;
};

// Keeps one prepared statement per SQL text. The handle is opened without SQLite's own mutex, so
// it must not be used by two threads at once; the store's Lease sees to that.
class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open usually still yields a handle, which holds the error text and must be
      // closed. It is null only when memory for it ran out.
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + file + ": " + why);
    }
    // A statement that meets another connection's lock on the file waits up to 5 seconds for it
    // before it fails.
    sqlite3_busy_timeout(db_, 5000);
    script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  }
  ~SqliteConnection() override {
    // Statements go before the connection: sqlite3_close refuses to close a handle that still has
    // prepared statements.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  Dialect dialect() const override { return Dialect::Sqlite; }

  // Binds, steps through all rows and resets the cached statement. The callback must not run the
  // same SQL text on this connection, since that would reset the statement being stepped through.
  int64_t run(const std::string& sql, const std::vector<Value>& params, const RowFn& each) override {
    sqlite3_stmt* stmt = prepared(sql);
    // The statement comes from the cache and may have been left in mid-run by a callback that
    // threw. Resetting it also allows new values to be bound, and clearing keeps old ones from
    // leaking into this run.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (size_t i = 0; i < params.size(); ++i) {
      // SQLite treats $1 as a name and numbers parameters by first appearance, so the index has to
      // be looked up. claimJob's statement mentions $1, $3, $2 in that order: their indexes are 1,
      // 2, 3, and binding by position would swap the current time and the lease's end.
      int at = sqlite3_bind_parameter_index(stmt, ("$" + std::to_string(i + 1)).c_str());
      if (at == 0) continue;
      const Value& v = params[i];
      int rc = v.kind == Value::Null  ? sqlite3_bind_null(stmt, at)
               : v.kind == Value::Int ? sqlite3_bind_int64(stmt, at, v.i)
               : v.kind == Value::Text
                   ? sqlite3_bind_text(stmt, at, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT)
                   : sqlite3_bind_blob(stmt, at, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      if (rc != SQLITE_OK) fail("bind");
    }
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_ROW) {
        if (each) each(SqliteRow(stmt));
        continue;
      }
      if (rc != SQLITE_DONE) {
        // The message is copied before the reset, which may replace it.
        std::string why = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        throw std::runtime_error("database: " + why);
      }
      break;
    }
    sqlite3_reset(stmt);
    // Meaningful only after an INSERT, UPDATE or DELETE: a SELECT leaves the count of the
    // statement before it. An INSERT dropped by ON CONFLICT DO NOTHING counts 0, which callers
    // rely on to detect duplicates.
    return sqlite3_changes(db_);
  }

  void script(const std::string& sql) override {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      std::string why = msg ? msg : "unknown error";
      sqlite3_free(msg);
      throw std::runtime_error("database: " + why);
    }
  }
  // IMMEDIATE takes the write lock at the start, so what a transaction reads cannot be changed by
  // another writer before it writes. A plain BEGIN would take the lock only at the first write.
  void begin() override { script("BEGIN IMMEDIATE"); }

 private:
  // Compiles a statement once and reuses it for the connection's life. The map never shrinks, so
  // SQL texts should come from a fixed set, with varying values passed as parameters.
  sqlite3_stmt* prepared(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fail("prepare");
    statements_.emplace(sql, stmt);
    return stmt;
  }
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("database ") + what + ": " + sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

// ---- PostgreSQL ----

class PgRow : public Row {
 public:
  PgRow(PGresult* r, int row) : r_(r), row_(row) {}
  int columns() const override { return PQnfields(r_); }
  // Results arrive as text, so a NULL would be an empty string and make stoll throw. Columns read
  // this way are declared NOT NULL, are primary keys or are wrapped in COALESCE.
  int64_t integer(int c) const override { return std::stoll(PQgetvalue(r_, row_, c)); }
  std::string text(int c) const override {
    return std::string(PQgetvalue(r_, row_, c), static_cast<size_t>(PQgetlength(r_, row_, c)));
  }
  // Decodes the text form in which the server sends a BYTEA. The buffer belongs to libpq and is
  // freed once copied; a NULL column gives an empty string.
  std::string blob(int c) const override {
    size_t n = 0;
    unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row_, c)), &n);
    if (!b) throw std::runtime_error("database: out of memory");
    std::string out(reinterpret_cast<char*>(b), n);
    PQfreemem(b);
    return out;
  }

 private:
  PGresult* r_;
  int row_;
};

class PgConnection : public Connection {
 public:
  explicit PgConnection(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      // PQconnectdb returns an object even when it fails. The reason is read from it before
      // PQfinish frees it.
      std::string why = PQerrorMessage(conn_);
      PQfinish(conn_);
      while (!why.empty() && why.back() == '\n') why.pop_back();
      throw std::runtime_error("cannot connect to PostgreSQL: " + why);
    }
    // Keeps notices, such as the one for a table that already exists, from being printed by libpq.
    script("SET client_min_messages = warning");
  }
  ~PgConnection() override { PQfinish(conn_); }
  Dialect dialect() const override { return Dialect::Postgres; }

  int64_t run(const std::string& sql, const std::vector<Value>& params, const RowFn& each) override {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    // Sized up front because values keeps pointers into these strings. Growing the vector along
    // the way could move them and leave the pointers dangling.
    std::vector<std::string> texts(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      // Integers travel as decimal text, with the server inferring the column type. Blobs go in
      // binary format with their length, so zero bytes survive; text parameters are read up to
      // their terminating zero and their length is ignored.
      if (v.kind == Value::Int) texts[i] = std::to_string(v.i);
      const std::string& s = v.kind == Value::Int ? texts[i] : v.s;
      values.push_back(v.kind == Value::Null ? nullptr : s.data());
      lengths.push_back(static_cast<int>(s.size()));
      formats.push_back(v.kind == Value::Blob ? 1 : 0);
    }
    PGresult* r = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                               lengths.data(), formats.data(), 0);
    check(r);
    if (each)
      for (int row = 0; row < PQntuples(r); ++row) each(PgRow(r, row));
    // The count comes as a string, for example "1" after one inserted row, and is empty for
    // commands that count nothing, which stoll would reject. After a SELECT it is the number of
    // rows returned.
    const char* tuples = PQcmdTuples(r);
    int64_t changed = *tuples ? std::stoll(tuples) : 0;
    PQclear(r);
    return changed;
  }
  // PQexec accepts several statements separated by semicolons, which PQexecParams does not. It
  // stops at the first that fails and returns the last result, so checking that one is enough.
  void script(const std::string& sql) override { check(PQexec(conn_, sql.c_str()), true); }
  void begin() override { script("BEGIN"); }
  void healthCheck() override {
    // libpq marks a connection bad only once a call on it has failed. The operation that meets the
    // loss therefore throws, and the next one to borrow the connection reconnects. If that fails
    // too, its first statement throws.
    if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
  }

 private:
  // On an error the result is freed here before throwing. On success the caller still owns it,
  // unless clear is set. A null result counts as a failure, with the reason taken from the
  // connection.
  void check(PGresult* r, bool clear = false) {
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      std::string why = PQresultErrorMessage(r);
      if (why.empty()) why = PQerrorMessage(conn_);
      PQclear(r);
      while (!why.empty() && why.back() == '\n') why.pop_back();
      throw std::runtime_error("database: " + why);
    }
    if (clear) PQclear(r);
  }
  PGconn* conn_ = nullptr;
};

// The channels the queue's changes are announced on (a database's own: instances on other
// databases of the same server hear nothing).
constexpr const char* kQueuedChannel = "quorix_jobs_queued";
// Carries the settled journal's hash as payload; the queued channel's payload is empty. Both names
// must stay lower case: LISTEN gets them unquoted, which PostgreSQL folds to lower case, while
// pg_notify takes them literally.
constexpr const char* kSettledChannel = "quorix_jobs_settled";

// A connection that only LISTENs, and the thread that reads its notifications. It is opened
// with TCP keep-alives, so a connection whose server went away without a word is found lost
// within half a minute, and a connect that gets no answer gives up after 10 s; a lost one is
// opened again every second until it comes back.
class PgListener : public QueueListener {
 public:
  // The pipe must exist before the thread starts, because the thread polls it from the beginning.
  // The events are called on that thread, and an exception leaving one of them would end the
  // process.
  PgListener(std::string url, QueueEvents events) : url_(std::move(url)), events_(std::move(events)) {
    if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for the queue's listener");
    thread_ = std::thread([this] { run(); });
  }
  ~PgListener() override {
    // The flag is set before the byte is written, so the thread finds it when the pipe wakes it.
    // After the join no event can be called any more. The listener must not be destroyed from one
    // of its own events, as the thread would then join itself.
    stopping_ = true;
    const char c = 0;
    while (write(stop_[1], &c, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
  }
  PgListener(const PgListener&) = delete;
  PgListener& operator=(const PgListener&) = delete;

 private:
  // Connects, listens and starts over after a loss. listening(true) follows each successful
  // LISTEN; listening(false) comes once per loss, not for each failed attempt after it, and not
  // when the listener is being stopped.
  void run() {
    bool up = false;
    while (!stopping_) {
      // The address's own settings come last and win.
      const char* keys[] = {
          "connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
          "dbname",          nullptr};
      // A silent server is given up after 10 s idle and 3 unanswered probes 5 s apart, about 25 s
      // in all. The final 1 of the connect call makes libpq expand dbname as a full address, whose
      // settings override the entries before it.
      const char* values[] = {"10", "1", "10", "5", "3", url_.c_str(), nullptr};
      PGconn* c = PQconnectdbParams(keys, values, 1);
      if (PQstatus(c) == CONNECTION_OK &&
          command(c, std::string("LISTEN ") + kQueuedChannel + "; LISTEN " + kSettledChannel)) {
        up = true;
        // Announcements made while the connection was down are not delivered later, so whoever
        // depends on them has to look at the queue again when this reports true.
        if (events_.listening) events_.listening(true);
        hear(c);
      }
      PQfinish(c);
      if (stopping_) break;
      if (up && events_.listening) events_.listening(false);
      up = false;
      // Waits a second before the next attempt, but on the stop pipe, so that stopping does not
      // have to sit the second out.
      pollfd p{stop_[0], POLLIN, 0};
      poll(&p, 1, 1000);
    }
  }
  static bool command(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
  }
  // Passes on what arrives until the connection is lost or the listener stops.
  void hear(PGconn* c) {
    const int socket = PQsocket(c);
    while (!stopping_) {
      pollfd p[2] = {{socket, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      // Waits without a time limit. The keep-alives make the socket readable when the server is
      // gone, and the pipe wakes the thread for a stop. The pipe's byte is never read, so it stays
      // readable for later polls.
      const int n = poll(p, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (p[1].revents & POLLIN)) return;
      if (!PQconsumeInput(c) || PQstatus(c) != CONNECTION_OK) return;
      // One read may bring several notifications, so the queue is emptied before polling again;
      // one left in it would wait until the socket had new data.
      while (PGnotify* note = PQnotifies(c)) {
        // The strings are copied first because the notification is freed before the events run.
        const std::string channel = note->relname, payload = note->extra ? note->extra : "";
        PQfreemem(note);
        if (channel == kQueuedChannel && events_.queued) events_.queued();
        if (channel == kSettledChannel && events_.settled) events_.settled(payload);
      }
    }
  }

  std::string url_;
  QueueEvents events_;
  int stop_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// ---- The schema ----

// Each migration is applied once, in order, in its own transaction; {ID} and {BYTES} are the
// dialect's auto-numbered key and byte-string types.
const char* const kMigrations[] = {
    R"(CREATE TABLE journals (
         hash TEXT PRIMARY KEY,
         bytes {BYTES} NOT NULL,
         address TEXT NOT NULL,
         received_at BIGINT NOT NULL);
       CREATE TABLE games (
         id {ID},
         journal_hash TEXT NOT NULL REFERENCES journals(hash),
         game_index INTEGER NOT NULL,
         difficulty INTEGER NOT NULL,
         score INTEGER NOT NULL,
         name {BYTES} NOT NULL,
         frame BIGINT NOT NULL,
         ended_at BIGINT NOT NULL,
         UNIQUE (ended_at, frame, difficulty, score, name));
       CREATE INDEX games_by_table ON games (difficulty, score DESC, ended_at, id);
       CREATE INDEX games_by_journal ON games (journal_hash, game_index);)",
    // The verification queue. A job is queued, running (leased to a worker until lease_until),
    // done or refused; a settled job keeps the answer its submission got.
    R"(CREATE TABLE jobs (
         id {ID},
         hash TEXT NOT NULL UNIQUE,
         bytes {BYTES} NOT NULL,
         address TEXT NOT NULL,
         received_at BIGINT NOT NULL,
         state TEXT NOT NULL DEFAULT 'queued',
         tries INTEGER NOT NULL DEFAULT 0,
         worker TEXT NOT NULL DEFAULT '',
         lease_until BIGINT NOT NULL DEFAULT 0,
         status INTEGER NOT NULL DEFAULT 0,
         answer TEXT NOT NULL DEFAULT '',
         settled_at BIGINT NOT NULL DEFAULT 0);
       CREATE INDEX jobs_waiting ON jobs (id) WHERE state IN ('queued', 'running');
       CREATE INDEX jobs_refused ON jobs (settled_at) WHERE state = 'refused';)",
    // A game is its play: one row per play, whatever name, date or settings its journal carries.
    // Games stored before have none until the server identifies them at its start.
    R"(ALTER TABLE games ADD COLUMN play {BYTES};
       CREATE UNIQUE INDEX games_by_play ON games (play);)",
    // When each game started, for its length on the tables (0: stored before it was known).
    R"(ALTER TABLE games ADD COLUMN started_at BIGINT NOT NULL DEFAULT 0;)",
};

// Fills in a migration's placeholders. Each is replaced until none is left, so a replacement must
// not contain its own placeholder or the loop would not end.
std::string forDialect(std::string sql, Dialect d) {
  auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t at; (at = sql.find(from)) != std::string::npos;) sql.replace(at, from.size(), to);
  };
  replace("{ID}", d == Dialect::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY");
  replace("{BYTES}", d == Dialect::Sqlite ? "BLOB" : "BYTEA");
  return sql;
}

// The store over a pool of connections. Public methods take a Lease, then a Transaction where
// needed; the helpers below take the borrowed Connection instead. A helper or callback that took a
// second Lease could wait forever, and with SQLite's single connection it would.
class SqlStore : public Store {
 public:
  // listenUrl: the PostgreSQL address a queue listener connects to (empty on SQLite).
  SqlStore(std::vector<std::unique_ptr<Connection>> connections, std::string listenUrl)
      : all_(std::move(connections)), listenUrl_(std::move(listenUrl)) {
    for (auto& c : all_) free_.push_back(c.get());
    // Runs before the store is handed out, while nothing else uses its connections. A failure
    // throws, and no store is created.
    migrate();
  }

  // Empty optional: the journal is not stored. An empty list: it is stored but holds no rows of
  // its own, for instance because its games were already known from another journal.
  std::optional<std::vector<GameRecord>> gamesOfJournal(const std::string& hash) override {
    Lease c(*this);
    return gamesOf(*c, hash);
  }

  JournalStored addJournal(const std::string& hash, const std::string& bytes, const std::string& address,
                           int64_t receivedAt, const std::vector<GameRecord>& games) override {
    Lease c(*this);
    Transaction t(*c);
    JournalStored out = addJournalIn(*c, hash, bytes, address, receivedAt, games);
    // A journal already stored changes nothing, so its transaction is simply left to roll back.
    if (out.newJournal) t.commit();
    return out;
  }

  // Equal scores rank by the earlier end, then by the lower id, so the order is fixed. The
  // games_by_table index has the same columns in the same order.
  std::vector<GameRecord> best(int difficulty, int limit) override {
    Lease c(*this);
    std::vector<GameRecord> out;
    c->run(
        "SELECT difficulty, score, name, frame, ended_at, journal_hash, play, started_at FROM games WHERE difficulty = "
        "$1 "
        "ORDER BY score DESC, ended_at, id LIMIT $2",
        {integer(difficulty), integer(limit)}, [&](const Row& r) { out.push_back(record(r)); });
    return out;
  }

  std::optional<std::string> journal(const std::string& hash) override {
    Lease c(*this);
    std::optional<std::string> out;
    c->run("SELECT bytes FROM journals WHERE hash = $1", {text(hash)}, [&](const Row& r) { out = r.blob(0); });
    return out;
  }

  // Ids are handed out in increasing order, so a larger result than before means games were added.
  // It is 0 for an empty table.
  int64_t latestGameId() override {
    Lease c(*this);
    int64_t n = 0;
    c->run("SELECT COALESCE(MAX(id), 0) FROM games", {}, [&](const Row& r) { n = r.integer(0); });
    return n;
  }

  int schemaVersion() override {
    Lease c(*this);
    return version(*c);
  }

  std::vector<UnidentifiedJournal> unidentifiedJournals() override {
    Lease c(*this);
    std::vector<UnidentifiedJournal> out;
    // Maps a hash to its place in out. An index is kept rather than a pointer, since out moves its
    // elements as it grows. Rows (3, A, 0), (4, B, 0), (7, A, 1) give A the games 3 and 7 and B
    // the game 4.
    std::map<std::string, size_t> at;
    c->run("SELECT g.id, g.journal_hash, g.game_index FROM games g WHERE g.play IS NULL ORDER BY g.id", {},
           [&](const Row& r) {
             const std::string hash = r.text(1);
             auto [it, fresh] = at.try_emplace(hash, out.size());
             if (fresh) out.push_back(UnidentifiedJournal{hash, {}, {}});
             out[it->second].games.emplace_back(r.integer(0), static_cast<int>(r.integer(2)));
           });
    // Fetched after the grouping, so that a journal's bytes are read once and not once per game.
    for (UnidentifiedJournal& j : out)
      c->run("SELECT bytes FROM journals WHERE hash = $1", {text(j.hash)}, [&](const Row& r) { j.bytes = r.blob(0); });
    return out;
  }

  // Gives a stored game its play. If another row has that play already, the lower id survives and
  // the other is deleted; false means that gameId itself was the one removed.
  bool identifyGame(int64_t gameId, const std::string& play) override {
    Lease c(*this);
    Transaction t(*c);
    // Makes callers on different connections take turns, so two of them cannot both find a play
    // unused and then collide on its unique index. The lock ends with the transaction.
    if (c->dialect() == Dialect::Postgres) c->script("SELECT pg_advisory_xact_lock(7013)");
    std::optional<int64_t> other;
    c->run("SELECT id FROM games WHERE play = $1", {blob(play)}, [&](const Row& r) { other = r.integer(0); });
    bool kept = true;
    if (other && *other != gameId) {
      // With gameId 9 and the play already on row 5, row 9 goes and the result is false. With
      // gameId 5 and the play on row 9, row 9 goes and row 5 gets the play. The delete must come
      // before the update, or the unique index would refuse it.
      const int64_t gone = std::max(*other, gameId);
      kept = gone != gameId;
      c->run("DELETE FROM games WHERE id = $1", {integer(gone)});
    }
    if (kept) c->run("UPDATE games SET play = $2 WHERE id = $1", {integer(gameId), blob(play)});
    t.commit();
    return kept;
  }

  // Queues a journal once per hash. Returning without a commit rolls back, which also releases the
  // turn taken below. A waitingLimit of 0 or less means no limit.
  Enqueued enqueueJob(const std::string& hash, const std::string& bytes, const std::string& address, int64_t receivedAt,
                      int64_t waitingLimit) override {
    Lease c(*this);
    Transaction t(*c);
    // Instances counting the jobs waiting take turns, so that two never both see room for one
    // (SQLite's write transaction already makes them).
    if (waitingLimit > 0 && c->dialect() == Dialect::Postgres) c->script("SELECT pg_advisory_xact_lock(7012)");
    bool known = false, serviceFault = false;
    c->run("SELECT state, status FROM jobs WHERE hash = $1", {text(hash)}, [&](const Row& r) {
      known = true;
      serviceFault = r.text(0) == "refused" && r.integer(1) >= 500;
    });
    // Checked before the limit, so a journal already queued or settled is reported as known even
    // when the queue is full. A refusal with a status below 500, such as 422, counts as known; one
    // of 500 or more lets the journal in again.
    if (known && !serviceFault) return Enqueued::Known;
    // Running jobs count as waiting too. With a limit of 1000, a new job is accepted at 999 and
    // refused at 1000.
    if (waitingLimit > 0 && waiting(*c) >= waitingLimit) return Enqueued::Full;
    if (serviceFault) {
      // The service could not verify it last time: that outcome is no answer to keep.
      c->run(
          "UPDATE jobs SET state = 'queued', bytes = $2, address = $3, received_at = $4, tries = 0, worker = '', "
          "lease_until = 0, status = 0, answer = '', settled_at = 0 WHERE hash = $1",
          {text(hash), blob(bytes), text(address), integer(receivedAt)});
      // The row keeps its id, so the revived job goes ahead of jobs queued after its first
      // submission. Its bytes had to be written again because settling empties them.
      announce(*c, kQueuedChannel, "");
      t.commit();
      return Enqueued::Added;
    }
    if (c->run("INSERT INTO jobs (hash, bytes, address, received_at) VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
               {text(hash), blob(bytes), text(address), integer(receivedAt)}) != 1)
      return Enqueued::Known;
    announce(*c, kQueuedChannel, "");
    t.commit();
    return Enqueued::Added;
  }

  int64_t jobsWaiting() override {
    Lease c(*this);
    return waiting(*c);
  }

  // Takes the oldest job that is free and counts a try. A queued job has lease_until 0 and is free
  // at once; a running one becomes free when its lease has run out, as when its worker died. With
  // a lease until 5000, a claim at 4999 passes it over and one at 5000 takes it. Worker names must
  // differ, since the name alone shows later who holds the job.
  std::optional<Job> claimJob(const std::string& worker, int64_t now, int64_t leaseUntil) override {
    Lease c(*this);
    // PostgreSQL: workers skip each other's locked rows instead of queueing behind them. SQLite
    // has no row locks; its write transaction (BEGIN IMMEDIATE) makes the claim one at a time.
    const std::string sql =
        std::string(
            "UPDATE jobs SET state = 'running', tries = tries + 1, worker = $1, lease_until = $3 "
            "WHERE id = (SELECT id FROM jobs WHERE state IN ('queued', 'running') AND lease_until <= $2 "
            "ORDER BY id LIMIT 1") +
        (c->dialect() == Dialect::Postgres ? " FOR UPDATE SKIP LOCKED" : "") +
        ") RETURNING id, hash, bytes, address, received_at, tries";
    Transaction t(*c);
    std::optional<Job> job;
    c->run(sql, {text(worker), integer(now), integer(leaseUntil)}, [&](const Row& r) {
      job = Job{r.integer(0), r.text(1), r.blob(2), r.text(3), r.integer(4), static_cast<int>(r.integer(5)), worker};
    });
    t.commit();
    return job;
  }

  // Stores the games and settles the job in one transaction, so neither is visible without the
  // other. False means the job was taken over or settled meanwhile, and nothing is written.
  bool finishJob(const Job& job, const std::vector<GameRecord>& games, int64_t now,
                 const std::function<StoredAnswer(const JournalStored&)>& answer) override {
    Lease c(*this);
    Transaction t(*c);
    if (!holdJob(*c, job)) return false;
    const JournalStored stored = addJournalIn(*c, job.hash, job.bytes, job.address, job.receivedAt, games);
    // Called with the transaction open and the connection borrowed, so it must not call the store.
    // If it throws, the games are rolled back and the job stays running until its lease ends.
    const StoredAnswer a = answer(stored);
    settle(*c, job, "done", a.status, a.body, now);
    t.commit();
    return true;
  }

  // Keeps the answer but does not add the journal or its games to their tables. Like finishJob it
  // writes nothing and returns false when the worker has lost its claim.
  bool refuseJob(const Job& job, int status, const std::string& body, int64_t now) override {
    Lease c(*this);
    Transaction t(*c);
    if (!holdJob(*c, job)) return false;
    settle(*c, job, "refused", status, body, now);
    t.commit();
    return true;
  }

  // Hands a job back unsettled, so another worker can claim it without waiting for the lease to
  // end. The try counted by the claim stays counted, and the unchanged id keeps its place in the
  // queue.
  bool releaseJob(const Job& job) override {
    Lease c(*this);
    Transaction t(*c);
    if (c->run("UPDATE jobs SET state = 'queued', worker = '', lease_until = 0 WHERE id = $1 AND worker = $2 AND "
               "state = 'running'",
               {integer(job.id), text(job.worker)}) != 1)
      return false;
    announce(*c, kQueuedChannel, "");
    t.commit();
    return true;
  }

  std::optional<JobOutcome> jobOutcome(const std::string& hash) override {
    Lease c(*this);
    std::optional<JobOutcome> out;
    c->run("SELECT state, status, answer, tries FROM jobs WHERE hash = $1", {text(hash)}, [&](const Row& r) {
      JobOutcome o;
      const std::string state = r.text(0);
      o.state = state == "done"      ? JobOutcome::Done
                : state == "refused" ? JobOutcome::Refused
                : state == "running" ? JobOutcome::Running
                                     : JobOutcome::Queued;
      o.status = static_cast<int>(r.integer(1));
      o.body = r.text(2);
      o.tries = static_cast<int>(r.integer(3));
      out = o;
    });
    return out;
  }

  // Deletes refusals settled strictly before the given time and returns how many. A forgotten
  // journal is unknown again and can be queued anew; finished jobs are kept.
  int64_t forgetRefusals(int64_t before) override {
    Lease c(*this);
    return c->run("DELETE FROM jobs WHERE state = 'refused' AND settled_at < $1", {integer(before)});
  }

  // Returns null on SQLite, where nothing is announced and callers have to poll. The listener
  // opens its own connection, outside the pool.
  std::unique_ptr<QueueListener> listen(QueueEvents events) override {
    if (listenUrl_.empty()) return nullptr;
    return std::make_unique<PgListener>(listenUrl_, std::move(events));
  }

 private:
  // A connection borrowed for one operation.
  class Lease {
   public:
    // Blocks until a connection is free. The check comes after unlocking, since reconnecting can
    // take long and would otherwise hold up the other borrowers.
    explicit Lease(SqlStore& s) : s_(s) {
      std::unique_lock lock(s_.mutex_);
      s_.available_.wait(lock, [&] { return !s_.free_.empty(); });
      c_ = s_.free_.back();
      s_.free_.pop_back();
      lock.unlock();
      c_->healthCheck();
    }
    ~Lease() {
      {
        std::lock_guard lock(s_.mutex_);
        s_.free_.push_back(c_);
      }
      s_.available_.notify_one();
    }
    Connection* operator->() { return c_; }
    Connection& operator*() { return *c_; }

   private:
    SqlStore& s_;
    Connection* c_;
  };

  // Rolls back unless committed, so an early return or an exception undoes the work. It must be
  // declared after its Lease: it is then destroyed first, while the connection is still borrowed.
  class Transaction {
   public:
    explicit Transaction(Connection& c) : c_(c) { c_.begin(); }
    ~Transaction() {
      // Errors are swallowed because a destructor may run while another exception is on its way,
      // and a second one would end the process.
      if (!done_) try {
          c_.script("ROLLBACK");
        } catch (...) {
        }
    }
    void commit() {
      c_.script("COMMIT");
      // Set only once COMMIT has succeeded, so a failed one is still followed by a rollback.
      done_ = true;
    }

   private:
    Connection& c_;
    bool done_ = false;
  };

  // Adds a journal and its games within the caller's transaction. games and rows line up with the
  // input: for a new play followed by a known one, games is Added, AlreadyKnown and rows holds the
  // new game and then the earlier row. A journal stored before returns at once with both lists
  // empty.
  static JournalStored addJournalIn(Connection& c, const std::string& hash, const std::string& bytes,
                                    const std::string& address, int64_t receivedAt,
                                    const std::vector<GameRecord>& games) {
    JournalStored out;
    out.newJournal = c.run(
                         "INSERT INTO journals (hash, bytes, address, received_at) VALUES ($1, $2, $3, $4) "
                         "ON CONFLICT DO NOTHING",
                         {text(hash), blob(bytes), text(address), integer(receivedAt)}) == 1;
    if (!out.newJournal) return out;
    for (size_t i = 0; i < games.size(); ++i) {
      const GameRecord& g = games[i];
      // A play seen before, under any name, date or difficulty, keeps the row it has.
      std::optional<GameRecord> earlier;
      if (!g.play.empty())
        c.run(std::string(kGameColumns) + " FROM games WHERE play = $1", {blob(g.play)},
              [&](const Row& r) { earlier = record(r); });
      // An unknown play is stored as NULL, not as empty bytes: a unique index admits many NULLs
      // but only one empty value. The game_index is the position in the journal, so known games
      // leave gaps in it.
      int64_t added = 0;
      if (!earlier)
        added = c.run(
            "INSERT INTO games (journal_hash, game_index, difficulty, score, name, frame, ended_at, play, started_at) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT DO NOTHING",
            {text(hash), integer(static_cast<int64_t>(i)), integer(g.difficulty), integer(g.score), blob(g.name),
             integer(g.frame), integer(g.endedAt), g.play.empty() ? null() : blob(g.play), integer(g.startedAt)});
      if (!earlier && added != 1)  // the same game by its old key, stored before plays were known
        c.run(std::string(kGameColumns) +
                  " FROM games WHERE ended_at = $1 AND frame = $2 AND difficulty = $3 AND score = $4 AND name = $5",
              {integer(g.endedAt), integer(g.frame), integer(g.difficulty), integer(g.score), blob(g.name)},
              [&](const Row& r) { earlier = record(r); });
      out.games.push_back(added == 1 ? GameStored::Added : GameStored::AlreadyKnown);
      // An earlier row keeps its own journal, name and date, so the caller can tell where the play
      // was first stored.
      GameRecord row = earlier ? *earlier : g;
      if (!earlier) row.journalHash = hash;
      out.rows.push_back(std::move(row));
    }
    return out;
  }

  // Inside a transaction: locks the job's row and tells whether this worker still holds it.
  static bool holdJob(Connection& c, const Job& job) {
    bool held = false;
    c.run(std::string("SELECT 1 FROM jobs WHERE id = $1 AND worker = $2 AND state = 'running'") +
              (c.dialect() == Dialect::Postgres ? " FOR UPDATE" : ""),
          {integer(job.id), text(job.worker)}, [&](const Row&) { held = true; });
    return held;
  }

  // Empties the queue's copy of the bytes: a finished journal has its own row by now, and a
  // refused one is not kept. It is an empty blob because the column is NOT NULL. Call holdJob
  // first, as the update itself does not check the worker.
  static void settle(Connection& c, const Job& job, const char* state, int status, const std::string& body,
                     int64_t now) {
    c.run(
        "UPDATE jobs SET state = $2, status = $3, answer = $4, settled_at = $5, bytes = $6, lease_until = 0 "
        "WHERE id = $1",
        {integer(job.id), text(state), integer(status), text(body), integer(now), blob("")});
    announce(c, kSettledChannel, job.hash);
  }

  // Inside the change's transaction: PostgreSQL delivers the notification when it commits, and
  // not at all if it rolls back.
  static void announce(Connection& c, const char* channel, const std::string& payload) {
    if (c.dialect() == Dialect::Postgres) c.run("SELECT pg_notify($1, $2)", {text(channel), text(payload)});
  }

  // Counts running jobs as well as queued ones. Its condition matches that of the partial index
  // jobs_waiting, so settled jobs need not be scanned.
  static int64_t waiting(Connection& c) {
    int64_t n = 0;
    c.run("SELECT COUNT(*) FROM jobs WHERE state IN ('queued', 'running')", {},
          [&](const Row& r) { n = r.integer(0); });
    return n;
  }

  static constexpr const char* kGameColumns =
      "SELECT difficulty, score, name, frame, ended_at, journal_hash, play, started_at";

  // Reads columns by position, so a SELECT feeding it must list them in the order of kGameColumns.
  // The last two are optional, and names are read as bytes, not as text.
  static GameRecord record(const Row& r) {
    GameRecord g;
    g.difficulty = static_cast<int>(r.integer(0));
    g.score = static_cast<int32_t>(r.integer(1));
    g.name = r.blob(2);
    g.frame = static_cast<uint32_t>(r.integer(3));
    g.endedAt = r.integer(4);
    g.journalHash = r.text(5);
    if (r.columns() > 6) g.play = r.blob(6);
    if (r.columns() > 7) g.startedAt = r.integer(7);
    return g;
  }

  // Asks for the journal first, because a missing journal and one without game rows would both
  // return no games.
  std::optional<std::vector<GameRecord>> gamesOf(Connection& c, const std::string& hash) {
    bool known = false;
    c.run("SELECT 1 FROM journals WHERE hash = $1", {text(hash)}, [&](const Row&) { known = true; });
    if (!known) return std::nullopt;
    std::vector<GameRecord> out;
    c.run(
        "SELECT difficulty, score, name, frame, ended_at, journal_hash, play, started_at FROM games WHERE journal_hash "
        "= $1 "
        "ORDER BY game_index",
        {text(hash)}, [&](const Row& r) { out.push_back(record(r)); });
    return out;
  }

  static int version(Connection& c) {
    int v = 0;
    c.run("SELECT COALESCE(MAX(version), 0) FROM schema_version", {},
          [&](const Row& r) { v = static_cast<int>(r.integer(0)); });
    return v;
  }

  // Applies the missing migrations and records each, all in one transaction, so a failure part way
  // leaves the schema as it was. A database at version 2 with 4 migrations known gets
  // kMigrations[2] and kMigrations[3]. Released migrations must keep their place and content,
  // since only their number is recorded.
  void migrate() {
    Connection& c = *all_.front();
    c.script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    Transaction t(c);
    // Instances starting together on one PostgreSQL database migrate one after the other.
    if (c.dialect() == Dialect::Postgres) c.script("SELECT pg_advisory_xact_lock(7011)");
    // Read after the lock, so an instance that had to wait sees what the one before it applied.
    const int have = version(c);
    const int latest = static_cast<int>(std::size(kMigrations));
    // A newer schema is refused, because this code cannot know what its tables mean.
    if (have > latest)
      throw std::runtime_error("the database has schema version " + std::to_string(have) +
                               ", newer than this server knows (" + std::to_string(latest) + ")");
    for (int v = have + 1; v <= latest; ++v) {
      c.script(forDialect(kMigrations[v - 1], c.dialect()));
      c.run("INSERT INTO schema_version (version) VALUES ($1)", {integer(v)});
    }
    t.commit();
  }

  std::vector<std::unique_ptr<Connection>> all_;
  std::string listenUrl_;
  // The connections not borrowed now, pointing into all_, which owns them. Guarded by mutex_; the
  // one returned last is lent first.
  std::vector<Connection*> free_;
  std::mutex mutex_;
  std::condition_variable available_;
};

}  // namespace

// Opens or creates scores.sqlite in dir. The error of creating the folder is ignored because the
// check after it decides, and that passes for a folder that already exists.
std::unique_ptr<Store> openSqliteStore(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) throw std::runtime_error("cannot create the data folder " + dir);
  std::vector<std::unique_ptr<Connection>> c;
  // The pool holds a single connection, so store operations in this process run one at a time.
  c.push_back(std::make_unique<SqliteConnection>((std::filesystem::path(dir) / "scores.sqlite").string()));
  return std::make_unique<SqlStore>(std::move(c), "");
}

// Opens the whole pool at once and throws if one connection fails. A count of 0 or less still
// gives one, since an empty pool would block the first operation forever.
std::unique_ptr<Store> openPostgresStore(const std::string& url, int connections) {
  std::vector<std::unique_ptr<Connection>> c;
  for (int i = 0; i < std::max(1, connections); ++i) c.push_back(std::make_unique<PgConnection>(url));
  return std::make_unique<SqlStore>(std::move(c), url);
}

}  // namespace scores
