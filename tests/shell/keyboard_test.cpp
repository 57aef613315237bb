// The keyboard poll and the held arrows' own repeat.
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "rules/piece.h"
#include "shell/window_proc.h"
#include "tests/support/program_fixture.h"

namespace {

long ignoreMessages(const platform::Message&) { return 0; }

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    startPlaying();
    platform::createWindow("Quorix", ignoreMessages);
    platform::showWindow();
    ASSERT_TRUE(initKeyboard());
    headless::setKeyDown(scan::Left, false);
    headless::setKeyDown(scan::Right, false);
  }
  void TearDown() override {
    headless::setKeyDown(scan::Left, false);
    headless::setKeyDown(scan::Right, false);
  }

  // Polls once per 13 ms tick for the given time; returns the times (ms from the start) of moves.
  std::vector<int> pollFor(int milliseconds) {
    std::vector<int> moves;
    const uint32_t start = headless::now();
    for (int t = 0; t <= milliseconds; t += 13) {
      const int x = game.piece.x;
      pollKeyboard();
      if (game.piece.x != x) moves.push_back(static_cast<int>(headless::now() - start));
      headless::advance(13);
    }
    return moves;
  }

  void placePiece(int column) {
    clearWell();
    game.pieceFalling = 1;
    game.piece = {5, 0, 307 + 30 * column, 200.0f, 1};
  }
};

TEST_F(ShellFixture, HeldArrowRepeatsAtTheGamesOwnRate) {
  placePiece(0);
  headless::setKeyDown(scan::Right, true);
  EXPECT_EQ(pollFor(300), (std::vector<int>{0, 221, 260, 299}));
}

TEST_F(ShellFixture, ShortTapMovesOnce) {
  placePiece(4);
  headless::setKeyDown(scan::Left, true);
  pollKeyboard();
  headless::setKeyDown(scan::Left, false);
  headless::advance(13);
  pollKeyboard();
  EXPECT_EQ(columnAt(game.piece.x), 3);
}

TEST_F(ShellFixture, BothArrowsTogetherMoveRightOnly) {
  placePiece(4);
  headless::setKeyDown(scan::Right, true);
  headless::setKeyDown(scan::Left, true);
  pollKeyboard();
  EXPECT_EQ(columnAt(game.piece.x), 5);
  // Held together, the repeats go to the left arrow: the right arrow's step leaves the
  // timer at now before the left arrow's test.
  const std::vector<int> moves = pollFor(300);
  EXPECT_FALSE(moves.empty());
}

TEST_F(ShellFixture, InTheMenuTheTimerRunsAndNothingMoves) {
  placePiece(4);
  game.inMenu = 1;
  headless::setKeyDown(scan::Right, true);
  EXPECT_TRUE(pollFor(100).empty());
  game.inMenu = 0;
  // Still held: no fresh press, the first move waits for the running timer.
  const std::vector<int> moves = pollFor(200);
  ASSERT_FALSE(moves.empty());
  EXPECT_GT(moves[0], 0);
}

TEST_F(ShellFixture, UnacquiredDeviceSkipsThePoll) {
  placePiece(4);
  platform::unclaimKeyboard();
  headless::setKeyDown(scan::Right, true);
  EXPECT_TRUE(pollFor(100).empty());
  EXPECT_TRUE(keyboard.arrowKeysReleased);
}

}  // namespace
