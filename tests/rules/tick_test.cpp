// The rules' tick: rows cleared and slid, level and speed, landing, the end of a game, sparkles.
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "rules/effects.h"
#include "rules/piece.h"
#include "rules/tick.h"
#include "shell/game_tick.h"
#include "tests/support/program_fixture.h"

namespace {

// Runs playing ticks with nothing falling until the well settles; returns the ticks taken.
int ticksUntilSettled() {
  // At least one tick runs before the flag is read, and the tick that finds the well at rest is
  // counted too. A well that never settles gives 1000, which fails the caller's comparison.
  int ticks = 0;
  do {
    gameTick();
    ++ticks;
  } while (!game.wellSettled && ticks < 1000);
  return ticks;
}

TEST_F(GameFixture, ClearingRowsScoresAndSlides) {
  struct Case {
    int rows;
    int points;
    const char* message;  // nullptr: no message
  };
  const Case cases[] = {{1, 25, nullptr}, {2, 60, nullptr}, {3, 100, "Triple!!! +100"}, {4, 200, "Mega Bonus +200"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    startPlaying();
    for (int r = 0; r < c.rows; ++r) fillRow(16 - r, 1);
    // Its kind differs from the full rows' 1, so the same cell can be recognised when it arrives
    // on row 16.
    game.well[16 - c.rows][0].kind = 2;  // one cell above the full rows
    clearFullRows();
    EXPECT_EQ(game.targetScore.get(), c.points);
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < wellColumns; ++col) EXPECT_EQ(game.well[16 - r][col].kind, -1);
    EXPECT_EQ(game.well[16 - c.rows][0].slideTarget, 30 * c.rows);
    EXPECT_EQ(game.floatingText.active != 0, c.message != nullptr);
    if (c.message) {
      EXPECT_STREQ(game.floatingText.text, c.message);
    }
    EXPECT_EQ(activeParticleCount(), std::min(1000, 10 * wellColumns * c.rows));
    // A fall of k rows takes 15k + 1 ticks; the piece waits meanwhile.
    game.pieceFalling = 0;  // nothing else falls
    // With no speed this bomb hangs at the top and never lands, so no new piece or blast disturbs
    // the count. Three cleared rows mean a slide of 90 pixels and 46 ticks.
    game.bomb = {0, 0, 0.0f, 0, 0};
    game.fallSpeed = 0.0f;
    game.wellSettled = 0;
    EXPECT_EQ(ticksUntilSettled(), 15 * c.rows + 1);
    EXPECT_EQ(game.well[16][0].kind, 2) << "the cell arrived at the bottom";
  }
}

// The displayed score climbs one point a tick towards the target. It shows 1000 after the first
// tick, which is still level 1; only 1001 brings level 2.
TEST_F(GameFixture, LevelFollowsTheDisplayedScore) {
  game.targetScore.set(1001);
  game.score.set(999);
  game.pieceFalling = 0;
  game.bomb = {0, 0, 0.0f, 0, 0};
  game.fallSpeed = 0.0f;
  gameTick();
  EXPECT_EQ(game.level, 1);
  EXPECT_EQ(game.score.get(), 1000);
  gameTick();
  EXPECT_EQ(game.level, 2);
  EXPECT_STREQ(game.floatingText.text, "Level 2");
  EXPECT_FLOAT_EQ(game.normalFallSpeed, 0.8f);
  EXPECT_EQ(game.fallSpeed, 0.0f) << "the new speed waits for the next piece";
}

TEST_F(GameFixture, LandingLocksAtTheTopEdgesRow) {
  clearWell();
  // Row 15 begins at y = 506. From 505 the tick moves the piece to 505.5, still row 14, so it does
  // not lock; from 506.2 it is in row 15, and its lower cells fill row 16.
  game.piece = {5, 0, 307, 56.0f + 30 * 15 - 1.0f, 3};  // O just above the floor, top row 14
  game.fallSpeed = 0.5f;
  gameTick();
  EXPECT_EQ(game.well[16][0].kind, -1) << "still one row above the bottom";
  game.piece.y = 56.0f + 30 * 15 + 0.2f;
  gameTick();
  EXPECT_EQ(game.well[15][0].kind, 3);
  EXPECT_EQ(game.well[16][1].kind, 3);
  EXPECT_EQ(game.piece.y, 0.0f) << "the next piece is in play";
}

TEST_F(GameFixture, GameOverWhenTheTopRowIsOccupied) {
  game.well[0][5].kind = 2;
  game.well[8][1].kind = 4;
  game.targetScore.set(0);
  clearParticles();
  EXPECT_TRUE(checkGameOver());
  EXPECT_TRUE(game.gameOver);
  EXPECT_TRUE(game.inMenu);
  EXPECT_EQ(menu.menuPage, MainMenu) << "the rules only report the end; the frame opens the page";
  EXPECT_EQ(game.well[8][1].kind, -1);
  // The two occupied cells burst into 10 particles each; the pool was emptied first so that
  // nothing else is counted.
  EXPECT_EQ(activeParticleCount(), 20);
  EXPECT_FALSE(tickRules().gameEnded) << "the well burst: the top row is empty again";
}

TEST_F(GameFixture, SparklesLastSixtyTicksAndSkipPunishmentCells) {
  clearWell();
  game.well[16][0].kind = 6;
  // Sparkles start at random, so many updates are run to give the punishment cell ample chance to
  // be picked wrongly.
  for (int i = 0; i < 2000; ++i) updateSparkles();
  EXPECT_FALSE(game.well[16][0].sparkling);
  game.well[16][1].kind = 2;
  game.well[16][1].sparkling = 1;
  game.sparkleCount = 1;
  game.sparkleCount = 25;  // above the limit: no new sparkles start
  // The sparkle set by hand is still there after 59 updates. The 60th ends it and takes it off the
  // count, from 25 to 24.
  for (int i = 0; i < 59; ++i) updateSparkles();
  EXPECT_TRUE(game.well[16][1].sparkling);
  updateSparkles();
  EXPECT_FALSE(game.well[16][1].sparkling);
  EXPECT_EQ(game.sparkleCount, 24);
}

}  // namespace
