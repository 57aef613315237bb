// The table tried as a cheater would: one play sent again under another name, another date or
// another difficulty byte, cut in its name entry, dated before its rules or far in the future.
// Real journals of the real core, the real verifier, on both databases.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "backends.h"
#include "journal_rewriter.h"
#include "journals.h"
#include "running_service.h"

namespace {

using Json = nlohmann::json;

class CheatTest : public testing::TestWithParam<Backend> {
 protected:
  StoreFixture db{GetParam()};

  size_t rows() {
    size_t n = 0;
    for (int d = 0; d < 5; ++d) n += db.store().best(d, 100).size();
    return n;
  }
};

TEST_P(CheatTest, APlayReachesTheTablesOnceWhateverItsJournalSays) {
  RunningService server(db.store());
  auto first = server.submit(shortPlay("short"));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  const Json owner = Json::parse(first->body)["games"][0];
  ASSERT_EQ(owner["status"], "accepted");
  ASSERT_EQ(owner["name"], "ACE");

  // Re-dated by 2^32 s the other way with valid checksums (the game cannot be played in 1890),
  // and a rewritten copy dated as the original: the same bytes of play in a journal of its own.
  const std::string earlier = redateJournal(shortPlay("short"), shortPlay("short-later"), -(int64_t{1} << 32));
  const std::string copied = redateJournal(shortPlay("short"), shortPlay("short-later"), 0);
  ASSERT_NE(copied, shortPlay("short"));
  // Re-dated either way it is still the same play; its date is what turns it away.
  auto play = [](const std::string& journal) {
    const scores::Verification v = scores::runVerifier(QUORIX_SCORES_VERIFIER, replayGameFolder(), journal,
                                                       scores::VerifierLimits{});
    return v.ok && v.games.size() == 1 ? v.games[0].play : std::string("no game");
  };
  EXPECT_EQ(play(earlier), play(shortPlay("short")));
  EXPECT_EQ(play(shortPlay("short-later")), play(shortPlay("short")));
  const struct {
    const char* what;
    std::string journal;
    int status;
    const char* says;  // the game's status, or words of the refusal
  } cases[] = {
      {"renamed", shortPlay("short-renamed"), 200, "already recorded"},
      {"another difficulty byte", shortPlay("short-hard"), 200, "already recorded"},
      {"rewritten", copied, 200, "already recorded"},
      {"2^32 s later", shortPlay("short-later"), 422, "more than a day after the server's clock"},
      {"2^32 s earlier", earlier, 422, "before the rules it was played by were made"},
      {"cut in its name entry", shortPlay("short-cut"), 422, "incomplete"},
      {"another play dated 2000", shortPlay("short-2000"), 422, "before the rules it was played by were made"},
  };
  for (const auto& c : cases) {
    auto r = server.submit(c.journal);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    const Json answer = Json::parse(r->body);
    if (c.status == 200) {
      ASSERT_EQ(answer["games"].size(), 1u) << c.what;
      const Json& g = answer["games"][0];
      EXPECT_EQ(g["status"], c.says) << c.what;
      // Answered with the row that holds the play: the first journal's name, date and table.
      EXPECT_EQ(g["name"], owner["name"]) << c.what;
      EXPECT_EQ(g["endedAt"], owner["endedAt"]) << c.what;
      EXPECT_EQ(g["difficulty"], owner["difficulty"]) << c.what;
    } else {
      EXPECT_NE(answer["error"].get<std::string>().find(c.says), std::string::npos) << c.what << ": " << r->body;
    }
  }
  EXPECT_EQ(rows(), 1u);
}

// The complete journal of a game whose cut copy (in its name entry) came first is still taken.
TEST_P(CheatTest, AGameCutInItsNameEntryIsRefusedAndTheWholeJournalTaken) {
  RunningService server(db.store());
  auto cut = server.submit(shortPlay("short-cut"));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, 422) << cut->body;
  auto whole = server.submit(shortPlay("short"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200) << whole->body;
  EXPECT_EQ(Json::parse(whole->body)["games"][0]["status"], "accepted");
  EXPECT_EQ(rows(), 1u);
}

// A database from before plays were identified, holding one play three times (renamed, with
// another difficulty byte) beside another game: at the server's start the copies go, and the
// row stored first stays, whatever its name.
TEST_P(CheatTest, StoredCopiesOfOnePlayCollapseToTheFirstAtTheNextStart) {
  const struct {
    const char* journal;
    const char* name;
    int difficulty;
  } stored[] = {{"short-renamed", "BOB", 1}, {"short", "ACE", 1}, {"short-hard", "ACE", 3}};
  int64_t at = 1;
  for (const auto& j : stored) {
    scores::GameRecord g;  // as an older server stored it: no play
    g.difficulty = j.difficulty;
    g.score = 10;
    g.name = j.name;
    g.frame = 100;
    g.endedAt = 1799000000 + at;
    const std::string bytes = shortPlay(j.journal);
    db.store().addJournal(scores::journalHash(bytes), bytes, "a", at++, {g});
  }
  const std::string other = testJournals().played;
  scores::GameRecord g;
  g.difficulty = testJournals().playedDifficulty;
  g.score = testJournals().playedScore;
  g.name = "ACE";
  db.store().addJournal(scores::journalHash(other), other, "a", at, {g});
  ASSERT_EQ(rows(), 4u);

  const scores::Identified done = scores::identifyStoredGames(db.store(), inProcessWorkers());
  EXPECT_EQ(done.journals, 4);
  EXPECT_EQ(done.games, 2);
  EXPECT_EQ(done.copies, 2);
  EXPECT_EQ(rows(), 2u);
  ASSERT_EQ(db.store().best(1, 10).size(), 1u + (testJournals().playedDifficulty == 1 ? 1u : 0u));
  EXPECT_TRUE(db.store().best(3, 10).empty());
  bool bob = false;
  for (const scores::GameRecord& r : db.store().best(1, 10)) bob = bob || r.name == "BOB";
  EXPECT_TRUE(bob) << "the row stored first keeps the play";
  // Nothing is left to identify, and the play now turns the next copy away.
  EXPECT_EQ(scores::identifyStoredGames(db.store(), inProcessWorkers()).journals, 0);
  RunningService server(db.store());
  auto r = server.submit(shortPlay("short"));
  ASSERT_TRUE(r);
  EXPECT_EQ(Json::parse(r->body)["games"][0]["status"], "already recorded") << r->body;
  EXPECT_EQ(rows(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Databases, CheatTest, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
