// The frame's tick: what the shell does with the rules' report.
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

// Sets up a game about to end with 40 points, runs one gameTick and checks the menu, the score
// table and the name entry together.
TEST_F(GameFixture, TheFrameOpensTheHighScorePageWhenAGameEnds) {
  // The tables start blank so that 40 points are enough for row 0 of table 3, the one for this
  // difficulty.
  setBlankHighScores();
  game.well[0][5].kind = 2;
  game.targetScore.set(40);
  game.awardedPoints.set(40);
  game.difficulty = 3;
  gameTick();
  EXPECT_TRUE(game.gameOver);
  EXPECT_EQ(menu.menuPage, HighScoresPage);
  EXPECT_EQ(menu.menuItemCount, 3);
  EXPECT_EQ(menu.shownDifficulty, 3);
  EXPECT_EQ(game.nameEntryRow, 0) << "the score took the first row";
  EXPECT_EQ(highScores.localScores[3].entries[0].score, 40);
  EXPECT_EQ(highScores.nameCursorTicks, 1) << "the name cursor blinks from the tick the game ended";
}

}  // namespace
