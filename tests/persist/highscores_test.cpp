/*
 * Checks where a score lands in the local table, how its row gets a name, and how places are
 * announced during play. The tests work on the global game and highScores, so the fixture resets
 * them and fills a known table first. Inserting a score leaves its row in game.nameEntryRow; typed
 * keys then build the name until finishNameEntry stores it and sets the row back to -1.
 */
#include <cstring>
#include <string>

#include "platform/keys.h"
#include "rules/tick.h"
#include "shell/game_tick.h"
#include "tests/support/program_fixture.h"

namespace {

// Fills the current difficulty's table from the top, naming the rows P0, P1 and so on. At most ten
// scores fit; rows beyond the list keep what they held.
void setScores(std::initializer_list<int> scores) {
  HighScoreTable& table = highScores.localScores[game.difficulty];
  int row = 0;
  for (int score : scores) {
    std::snprintf(table.entries[row].name, 16, "P%d", row);
    table.entries[row++].score = score;
  }
}

// Finishes a game with the given final score, earned by the rules.
void finishGame(int finalScore) {
  // Both values are set because insertHighScore credits no more than the awarded points.
  game.targetScore.set(finalScore);
  game.awardedPoints.set(finalScore);
  insertHighScore(finalScore);
}

class HighScores : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProgram();
    setScores({900, 800, 800, 500, 0, 0, 0, 0, 0, 0});
  }
};

TEST_F(HighScores, PlaceOfARunningScore) {
  struct Case {
    int score, place;
  };
  // The place is one more than the number of scores at or above it: 800 has 900, 800 and 800
  // before it, so 4. Zero has all ten before it and gets 11, outside the table.
  for (Case c : {Case{1000, 1}, Case{900, 2}, Case{800, 4}, Case{700, 4}, Case{1, 5}, Case{0, 11}})
    EXPECT_EQ(highScorePlace(c.score), c.place) << c.score;
}

TEST_F(HighScores, EqualScoreGoesBelowAndKeepsItsPlaceWhileNamed) {
  finishGame(800);
  EXPECT_EQ(game.nameEntryRow, 3);
  const HighScoreTable& table = highScores.localScores[1];
  EXPECT_EQ(table.entries[3].score, 800);
  EXPECT_STREQ(table.entries[3].name, "P3") << "the name waits for the typed one";
  EXPECT_EQ(table.entries[4].score, 500);
  // The row being named is not counted against its own score; otherwise the three 800s and the 900
  // would give 5.
  EXPECT_EQ(highScorePlace(800), 4);
}

TEST_F(HighScores, TopScoreMovesEveryRowDownAndDropsTheLast) {
  setScores({90, 80, 70, 60, 50, 40, 30, 20, 10, 5});
  finishGame(100);
  const HighScoreTable& table = highScores.localScores[1];
  EXPECT_EQ(game.nameEntryRow, 0);
  // Row 1 now holds 90 and row 9 holds 10; the 5 has dropped out.
  for (int row = 1; row < 10; ++row) EXPECT_EQ(table.entries[row].score, 100 - 10 * row);
}

TEST_F(HighScores, ZeroNeverEntersATableOfZeros) {
  setScores({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  finishGame(0);
  EXPECT_EQ(game.nameEntryRow, -1);
}

TEST_F(HighScores, ScoreChangedInMemoryCountsOnlyAsFarAsEarned) {
  game.awardedPoints.set(600);
  // Of the claimed 5000 only the awarded 600 count, which lands below the 800s and above the 500.
  // The running score is lowered to match.
  insertHighScore(5000);
  EXPECT_EQ(game.nameEntryRow, 3);
  EXPECT_EQ(highScores.localScores[1].entries[3].score, 600);
  EXPECT_EQ(game.score.get(), 600);
}

std::string typeAndFinish(std::initializer_list<uint32_t> keys) {
  for (uint32_t key : keys) typeNameKey(key);
  // The row is read first because finishNameEntry resets it to -1.
  const int row = game.nameEntryRow;
  finishNameEntry();
  return highScores.localScores[game.playedDifficulty].entries[row].name;
}

TEST_F(HighScores, NameTyping) {
  struct Case {
    const char* what;
    std::initializer_list<uint32_t> keys;
    const char* stored;
  };
  const uint32_t A = vk::LetterA;
  const Case cases[] = {
      {"nothing typed", {}, "NONAME"},
      {"three blanks", {vk::Space, vk::Space, vk::Space}, "NONAME"},
      {"a leading blank is kept", {vk::Space, A + 1, A + 2}, " BC"},
      {"digits and letters", {vk::Digit0 + 7, A + 25}, "7Z"},
      {"keypad, punctuation and arrows type nothing", {vk::Numpad0 + 1, vk::OemComma, vk::Up, A}, "A"},
      {"a thirteenth character is ignored, Back removes the twelfth",
       {A, A, A, A, A, A, A, A, A, A, A, A + 1, A + 2, vk::Back},
       "AAAAAAAAAAA"},
      {"Back on nothing", {vk::Back, A + 3}, "D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetProgram();
    setScores({900, 800, 800, 500, 0, 0, 0, 0, 0, 0});
    finishGame(850);
    ASSERT_EQ(game.nameEntryRow, 1);
    EXPECT_EQ(typeAndFinish(c.keys), c.stored);
    EXPECT_EQ(game.nameEntryRow, -1);
  }
}

TEST_F(HighScores, EachPlaceIsAnnouncedOnce) {
  startNewGame();
  game.inMenu = 0;
  game.score.set(501);
  announcePlace();
  EXPECT_STREQ(game.floatingText.text, "You on the 4th place !");
  // Clearing the flag by hand lets the later check see whether a new message appeared. Falling to
  // 400 and climbing back to 501 reaches 4th place again, which must stay silent.
  game.floatingText.active = 0;
  game.score.set(400);
  announcePlace();
  game.score.set(501);
  announcePlace();
  EXPECT_FALSE(game.floatingText.active) << "passing the same score again shows nothing";
  game.score.set(950);
  announcePlace();
  EXPECT_STREQ(game.floatingText.text, "You on the first place !");
  EXPECT_STREQ(placeMessage(10), "You on the 10th place !");
}

}  // namespace
