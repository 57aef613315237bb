// Journals of other rules versions: the service finds the verifiers of the versions installed
// beside its own, sends each journal to the one of its rules, and answers a journal of rules it
// has no verifier for with that reason (not as a forgery), storing nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "backends.h"
#include "journal/format.h"
#include "journals.h"
#include "running_service.h"
#include "scores/rules_verifiers.h"
#include "scores/verifier.h"
#include "tests/support/temp_folder.h"

namespace {

using Json = nlohmann::json;

// The journal with its header naming other rules, its checksum kept right.
std::string withRules(std::string journal, uint64_t rules) {
  for (int i = 0; i < 8; ++i) journal[8 + i] = static_cast<char>(rules >> (8 * i));
  const size_t n = static_cast<uint8_t>(journal[16]) | static_cast<size_t>(static_cast<uint8_t>(journal[17])) << 8;
  const uint32_t crc = journal::crc32(0, journal.data(), 18 + n);
  for (int i = 0; i < 4; ++i) journal[18 + n + i] = static_cast<char>(crc >> (8 * i));
  return journal;
}

std::string file(const testsupport::TempFolder& dir, const std::string& name) { return (dir.path() / name).string(); }

// A program that says it plays `says` when asked, and otherwise answers every journal with `answer`.
void writeProgram(const std::string& path, const std::string& says, const std::string& answer = "") {
  std::ofstream f(path);
  f << "#!/bin/sh\n"
    << "if [ \"$1\" = --rules-version ]; then echo '" << says << "'; exit 0; fi\n"
    << "cat >/dev/null\n"
    << "printf '%s\\n' '" << answer << "'\n";
  f.close();
  chmod(path.c_str(), 0755);
}

TEST(RulesVerifiers, TheRealVerifierSaysItPlaysThisBuildsRules) {
  uint64_t version = 0;
  ASSERT_TRUE(scores::askRulesVersion(QUORIX_SCORES_VERIFIER, version));
  EXPECT_EQ(version, journal::rulesVersion());
}

TEST(RulesVerifiers, OnlyThoseThatSayTheirNamesVersionAreFound) {
  testsupport::TempFolder dir("rules-verifiers");
  const std::string own = file(dir, "quorix-scores-verify");
  const std::string ownVersion = journal::rulesVersionText(journal::rulesVersion());
  writeProgram(own, ownVersion);
  writeProgram(file(dir, "quorix-scores-verify-rules-7"), "7");
  writeProgram(file(dir, "quorix-scores-verify-rules-8"), "9");         // says other rules than its name
  writeProgram(file(dir, "quorix-scores-verify-rules-10"), "garbage");  // cannot say
  writeProgram(file(dir, "quorix-scores-verify-rules-11"), "11");
  chmod(file(dir, "quorix-scores-verify-rules-11").c_str(), 0644);  // cannot be run
  writeProgram(file(dir, "quorix-scores-verify-rules-x"), "12");    // names no version
  writeProgram(file(dir, "other-rules-12"), "12");                  // another program's
  std::vector<std::string> notes;
  const scores::RulesVerifiers found = scores::findRulesVerifiers(own, notes);
  const scores::RulesVerifiers expected = {{journal::rulesVersion(), own},
                                           {7, file(dir, "quorix-scores-verify-rules-7")}};
  EXPECT_EQ(found, expected);
  EXPECT_EQ(notes.size(), 3u);
  EXPECT_EQ(scores::versionsText({{1, "a"}, {2, "b"}, {4, "c"}}), "1, 2 and 4");
}

class OtherRulesTest : public testing::TestWithParam<Backend> {
 protected:
  StoreFixture db{GetParam()};
};

TEST_P(OtherRulesTest, AJournalGoesToTheVerifierOfItsRulesOrIsAnsweredAsOfUnknownRules) {
  const uint64_t older = journal::rulesVersion() + 40;
  const std::string journal = withRules(testJournals().played, older);
  {
    // No verifier of those rules: the reason, the rules named, nothing stored or kept.
    scores::ServiceOptions so;
    RunningService server(db.store(), so);
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto r = server.submit(journal);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 422) << r->body;
      const Json body = Json::parse(r->body);
      EXPECT_EQ(body["rules"], journal::rulesVersionText(older));
      EXPECT_NE(body["error"].get<std::string>().find("not judged a forgery"), std::string::npos) << r->body;
    }
    EXPECT_EQ(db.store().latestGameId(), 0);
  }
  // A verifier of those rules: it replays the journal, and its game (played before this build's
  // rules were made, as an older version's games were) takes its row.
  testsupport::TempFolder dir("rules-verifiers");
  scores::Verification v;
  v.ran = v.ok = v.complete = true;
  scores::GameRecord game;
  game.difficulty = 2;
  game.score = 4321;
  game.name = "OLDER";
  game.frame = 900;
  game.endedAt = 1000000000;
  game.play = std::string(32, '\x07');
  v.games.push_back(game);
  writeProgram(file(dir, "verify-rules-older"), journal::rulesVersionText(older), scores::encodeVerification(v));
  scores::ServiceOptions so;
  so.verifierProgram = QUORIX_SCORES_VERIFIER;
  so.rulesVerifiers = {{journal::rulesVersion(), QUORIX_SCORES_VERIFIER}, {older, file(dir, "verify-rules-older")}};
  RunningService server(db.store(), so);
  auto r = server.submit(journal);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_NE(r->body.find("accepted"), std::string::npos) << r->body;
  EXPECT_GT(db.store().latestGameId(), 0);
  // And this build's own journals still go to its own verifier.
  auto own = server.submit(testJournals().played);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200) << own->body;
}

INSTANTIATE_TEST_SUITE_P(Databases, OtherRulesTest, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
