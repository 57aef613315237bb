// The table file in the game's own coding, and the page with its names escaped.
#include <gtest/gtest.h>

#include <cstring>

#include "inet/update.h"
#include "persist/score_file_format.h"
#include "scores/tables.h"

namespace {

// Checks two things made from the same kind of score tables: the binary file, by decoding it with
// the game's own decodeScoreFile, and the HTML page, by searching it for exact pieces of markup.
// game() builds the records for both, with one fixed end time and journal hash, so that the date
// and links are known in advance. Each test fills the tables it needs and leaves the others empty.
scores::GameRecord game(int32_t score, std::string name) {
  scores::GameRecord g;
  g.score = score;
  g.name = std::move(name);
  g.endedAt = 1766016000;  // 2025-12-18
  g.journalHash = std::string(64, 'a');
  return g;
}

TEST(TableFile, ReadsBackAsTheGameReadsIt) {
  scores::Tables t;
  t[0] = {game(9000, "ANNA"), game(10, "")};
  t[4] = {game(123456789, "TWELVE CHARS")};
  const std::string file = scores::tableFile(t);
  ASSERT_EQ(file.size(), scoreFileSize);
  // The span has a fixed extent, so the size is asserted first: over a shorter string it would
  // reach past the end.
  std::span<const uint8_t, scoreFileSize> bytes(reinterpret_cast<const uint8_t*>(file.data()), scoreFileSize);
  EXPECT_TRUE(inet::isTableFile(std::span<const unsigned char>(bytes.data(), bytes.size())));
  HighScoreSet set;
  decodeScoreFile(bytes, set);
  EXPECT_STREQ(set[0].entries[0].name, "ANNA");
  EXPECT_EQ(set[0].entries[0].score, 9000);
  // An empty name is stored as NONAME, while a row without a game reads back as one space with
  // score 0.
  EXPECT_STREQ(set[0].entries[1].name, "NONAME");
  EXPECT_STREQ(set[0].entries[2].name, " ");
  EXPECT_EQ(set[0].entries[2].score, 0);
  EXPECT_STREQ(set[4].entries[0].name, "TWELVE CHARS");
  EXPECT_EQ(set[4].entries[0].score, 123456789);
  EXPECT_STREQ(set[2].entries[9].name, " ");
}

TEST(TablesPage, EscapesEveryNameAndShowsTheTables) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"A&B \"q\" 'x'", "A&amp;B &quot;q&quot; &#39;x&#39;"},
      {std::string("BELL\x07\x1b[2J", 9), "BELL&#xFFFD;&#xFFFD;[2J"},
      {"\xff\xfe", "&#xFFFD;&#xFFFD;"},
  };
  for (const Case& c : cases) {
    scores::Tables t;
    t[1] = {game(500, c.name)};
    const std::string page = scores::tablesPage(t);
    // The markup on both sides anchors the match, so the escaped name has to be the whole text of
    // the link.
    EXPECT_NE(page.find("\">" + c.shown + "</a></td>"), std::string::npos) << c.shown;
    EXPECT_EQ(page.find(c.name), std::string::npos) << c.shown;
  }
  scores::Tables t;
  t[2] = {game(77, "Z")};
  const std::string page = scores::tablesPage(t);
  EXPECT_NE(page.find("name=\"viewport\""), std::string::npos);
  EXPECT_NE(page.find("2025-12-18"), std::string::npos);
  EXPECT_NE(page.find("href=\"/v1/journals/" + std::string(64, 'a') + "\""), std::string::npos);
  EXPECT_NE(page.find("href=\"/watch/" + std::string(64, 'a') + "\""), std::string::npos);
}

TEST(TablesPage, ShowsHowLongEachGameLasted) {
  const struct {
    int64_t startedAt;
    const char* shown;
  } cases[] = {
      {1766016000 - 725, ">12:05<"}, {1766016000 - 3723, ">1:02:03<"},
      {1766016000, ">0:00<"},        {0, ">&ndash;<"},  // stored before starts were kept
      {1766016000 + 5, ">&ndash;<"},                    // a start after the end is not shown as a length
  };
  for (const auto& c : cases) {
    scores::Tables t;
    scores::GameRecord g = game(10, "L");
    g.startedAt = c.startedAt;
    t[0] = {g};
    // shown begins with the bracket that already closes the td tag, so + 1 skips it. A start 725
    // seconds before the end is 12 * 60 + 5, hence 12:05, and the bracket kept after it rules out
    // a longer text.
    EXPECT_NE(scores::tablesPage(t).find(std::string("<td class=\"n\">") + (c.shown + 1)), std::string::npos)
        << c.shown;
  }
}

}  // namespace
