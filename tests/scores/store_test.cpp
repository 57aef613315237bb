// The records on both databases: what is kept, what is kept once, and the order of the tables.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "backends.h"
#include "scores/tables.h"

using scores::GameRecord;
using scores::GameStored;

namespace {

// Sets only the five fields these tests compare or sort by; the others keep what GameRecord itself
// gives them. Two calls with equal arguments stand for the same game, which the duplicate test
// relies on.
GameRecord game(int difficulty, int32_t score, std::string name, int64_t endedAt, uint32_t frame = 1000) {
  GameRecord g;
  g.difficulty = difficulty;
  g.score = score;
  g.name = std::move(name);
  g.endedAt = endedAt;
  g.frame = frame;
  return g;
}

class StoreTest : public testing::TestWithParam<Backend> {
 protected:
  // GoogleTest builds a new StoreTest for each test and backend, so the fixture is made afresh
  // each time. The tests reuse hashes such as "h" and check exact row counts, so they need to
  // start without each other's records.
  StoreFixture db{GetParam()};
};

TEST_P(StoreTest, AJournalIsStoredOnceWithItsGames) {
  auto& s = db.store();
  // The explicit length keeps the bytes after the embedded zero; without it the string would end
  // after QRXJ, at 4 bytes instead of 15.
  const std::string bytes("QRXJ\0\x01\xff journal", 15);
  auto first = s.addJournal("h1", bytes, "192.0.2.1", 100, {game(1, 500, "ANNA", 10), game(1, 900, "ANNA", 20)});
  EXPECT_TRUE(first.newJournal);
  EXPECT_EQ(first.games, (std::vector<GameStored>{GameStored::Added, GameStored::Added}));
  // The repeat carries only one of the two games, yet both must still be listed under h1 below.
  auto again = s.addJournal("h1", bytes, "192.0.2.1", 101, {game(1, 500, "ANNA", 10)});
  EXPECT_FALSE(again.newJournal);
  EXPECT_EQ(s.journal("h1"), bytes);
  EXPECT_EQ(s.journal("h2"), std::nullopt);
  auto games = s.gamesOfJournal("h1");
  ASSERT_TRUE(games);
  ASSERT_EQ(games->size(), 2u);
  EXPECT_EQ((*games)[0].score, 500);
  EXPECT_EQ((*games)[1].score, 900);
  EXPECT_EQ(s.best(1, 10).size(), 2u);
}

// A cut copy of a journal and the whole one hold the same first game: it counts once.
TEST_P(StoreTest, TheSameGameFromAnotherJournalIsKeptOnce) {
  auto& s = db.store();
  s.addJournal("cut", "a", "192.0.2.1", 1, {game(2, 700, "BO", 50, 3000)});
  auto whole = s.addJournal("whole", "ab", "192.0.2.1", 2,
                            {game(2, 700, "BO", 50, 3000), game(2, 100, "BO", 90, 9000)});
  // Results come back one per game, in the order the games were passed.
  EXPECT_EQ(whole.games, (std::vector<GameStored>{GameStored::AlreadyKnown, GameStored::Added}));
  EXPECT_EQ(s.best(2, 10).size(), 2u);
}

TEST_P(StoreTest, TablesAreBestFirstTiesToTheEarlierGameAndTenRows) {
  auto& s = db.store();
  std::vector<GameRecord> games;
  // Scores cycle through 0 to 500 while the end times fall: P5 has 500 at 995, P11 has 500 at 989.
  // Ties must therefore come out against insertion order. Ten rows leave out the two games with
  // score 0, P0 and P6.
  for (int i = 0; i < 12; ++i) games.push_back(game(0, 100 * (i % 6), "P" + std::to_string(i), 1000 - i));
  // This score would lead the table for difficulty 0 if difficulties were mixed.
  games.push_back(game(4, 999999, "OTHER", 5));
  s.addJournal("h", "x", "a", 1, games);
  auto best = s.best(0, 10);
  ASSERT_EQ(best.size(), 10u);
  // Scores 500 (ended 995 and 989), 400 (996, 990)...: the earlier end first.
  EXPECT_EQ(best[0].name, "P11");
  EXPECT_EQ(best[1].name, "P5");
  EXPECT_EQ(best[2].name, "P10");
  EXPECT_EQ(best[3].name, "P4");
  for (size_t i = 1; i < best.size(); ++i) EXPECT_GE(best[i - 1].score, best[i].score);
  EXPECT_EQ(s.best(4, 10).size(), 1u);
  EXPECT_TRUE(s.best(3, 10).empty());
}

// Names go in as bytes and come out as the same bytes, whatever they hold; values never become SQL.
TEST_P(StoreTest, NamesAndHashesAreStoredAsGiven) {
  auto& s = db.store();
  // The samples cover markup, an embedded zero with control bytes, a quote that would end an SQL
  // literal, and a byte pair that is not valid UTF-8.
  const std::vector<std::string> names = {"<b>X</b>&", std::string("A\0B\x01\x7f\xff", 6), "'); DROP TABLE games;--",
                                          "\xc3\x28"};
  std::vector<GameRecord> games;
  for (size_t i = 0; i < names.size(); ++i) games.push_back(game(3, 10 + static_cast<int>(i), names[i], 1));
  s.addJournal("' OR 1=1 --", "j", "a", 1, games);
  auto back = s.gamesOfJournal("' OR 1=1 --");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ((*back)[i].name, names[i]);
  // Pasted into a query, this hash would make the condition true for every row; taken as a value,
  // it matches no journal.
  EXPECT_FALSE(s.gamesOfJournal("x' OR '1'='1"));
  EXPECT_EQ(s.best(3, 10).size(), names.size());
}

TEST_P(StoreTest, ReopeningKeepsTheRecordsAndTheSchema) {
  db.store().addJournal("h", "bytes", "a", 1, {game(1, 42, "Z", 3)});
  const int version = db.store().schemaVersion();
  EXPECT_GE(version, 1);
  db.reopen();
  EXPECT_EQ(db.store().schemaVersion(), version);
  EXPECT_EQ(db.store().best(1, 10).size(), 1u);
  EXPECT_GT(db.store().latestGameId(), 0);
}

// Runs SQL on the fixture's database behind the store's back.
void runRaw(const StoreFixture& db, const std::string& sql) {
  const std::vector<std::string> o = db.programOptions();
  if (o[0] == "--data") {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open((o[1] + "/scores.sqlite").c_str(), &c), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(c);
  } else {
    PGconn* c = PQconnectdb(o[1].c_str());
    // PQexec accepts several statements but returns only the last result, so the SQL must end in a
    // command that yields no rows, as the DELETE below does.
    PGresult* r = PQexec(c, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
  }
}

// A database made before the verification queue gains it at the next start, records kept.
TEST_P(StoreTest, ADatabaseFromBeforeTheQueueGainsItAndKeepsItsGames) {
  db.store().addJournal("old", "bytes", "a", 1, {game(2, 77, "OLD", 5)});
  const int latest = db.store().schemaVersion();
  // Takes the schema back to version 1. The index goes before the columns because SQLite refuses
  // to drop a column an index uses. Deleting the later version rows is what makes the reopened
  // store apply its upgrades again.
  runRaw(db,
         "DROP TABLE jobs; DROP INDEX games_by_play; ALTER TABLE games DROP COLUMN play; "
         "ALTER TABLE games DROP COLUMN started_at; DELETE FROM schema_version WHERE version > 1");
  db.reopen();
  EXPECT_EQ(db.store().schemaVersion(), latest);
  ASSERT_EQ(db.store().best(2, 10).size(), 1u);
  EXPECT_EQ(db.store().best(2, 10)[0].name, "OLD");
  EXPECT_FALSE(db.store().jobOutcome("old"));
  // Queuing a job shows that the recreated table can be used, beyond the version number being
  // right.
  EXPECT_EQ(db.store().enqueueJob("new", "bytes", "a", 2, 0), scores::Enqueued::Added);
  EXPECT_EQ(db.store().jobOutcome("new")->state, scores::JobOutcome::Queued);
}

// Runs every test above once per backend, with backendName supplying the suffix in the test names.
INSTANTIATE_TEST_SUITE_P(Databases, StoreTest, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
