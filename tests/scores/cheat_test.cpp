// The table tried as a cheater would: one play sent again under another name, another date or
// another difficulty byte, cut in its name entry, dated before its rules or far in the future.
// Real journals of the real core, the real verifier, on both databases.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "backends.h"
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

  const struct {
    const char* journal;
    int status;
    const char* says;  // the game's status, or words of the refusal
  } cases[] = {
      {"short-renamed", 200, "already recorded"},
      {"short-hard", 200, "already recorded"},
      {"short-later", 422, "more than a day after the server's clock"},
      {"short-cut", 422, "incomplete"},
      {"short-2000", 422, "before the rules it was played by were made"},
  };
  for (const auto& c : cases) {
    auto r = server.submit(shortPlay(c.journal));
    ASSERT_TRUE(r) << c.journal;
    EXPECT_EQ(r->status, c.status) << c.journal << ": " << r->body;
    const Json answer = Json::parse(r->body);
    if (c.status == 200) {
      ASSERT_EQ(answer["games"].size(), 1u) << c.journal;
      const Json& g = answer["games"][0];
      EXPECT_EQ(g["status"], c.says) << c.journal;
      // Answered with the row that holds the play: the first journal's name, date and table.
      EXPECT_EQ(g["name"], owner["name"]) << c.journal;
      EXPECT_EQ(g["endedAt"], owner["endedAt"]) << c.journal;
      EXPECT_EQ(g["difficulty"], owner["difficulty"]) << c.journal;
    } else {
      EXPECT_NE(answer["error"].get<std::string>().find(c.says), std::string::npos) << c.journal << ": " << r->body;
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

INSTANTIATE_TEST_SUITE_P(Databases, CheatTest, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
