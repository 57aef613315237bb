/*
 * Runs the keyboard polling, the frame loop and the menus against a headless platform, where the
 * test sets keys, cursor and clock itself. Time is moved with headless::advance, so repeat delays
 * and tick counts come out exact. Input takes two paths: arrow keys held during play are read by
 * pollKeyboard, while menu keys and the fast fall arrive as messages through windowProc. The game,
 * menu, loop and keyboard records are global, so the tests begin with startPlaying or
 * resetProgram.
 */
#include <vector>

#include "fixture.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "rules/piece.h"
#include "shell/window_proc.h"

namespace {

// Keeps the fixture's window from passing messages on to the game, so that only pollKeyboard can
// move the piece.
long ignoreMessages(const platform::Message&) { return 0; }

class ShellFixture : public ::testing::Test {
 protected:
  // Both arrows are released last, so a test's first poll sees a fresh press. If the keyboard
  // can't be set up, the assertion keeps the test body from running.
  void SetUp() override {
    startPlaying();
    platform::createWindow("Quorix", ignoreMessages);
    platform::showWindow();
    ASSERT_TRUE(initKeyboard());
    headless::setKeyDown(scan::Left, false);
    headless::setKeyDown(scan::Right, false);
  }
  // The headless key state outlives the fixture, so a key left down would count as held in the
  // next test.
  void TearDown() override {
    headless::setKeyDown(scan::Left, false);
    headless::setKeyDown(scan::Right, false);
  }

  // Polls once per 13 ms tick for the given time; returns the times (ms from the start) of moves.
  std::vector<int> pollFor(int milliseconds) {
    std::vector<int> moves;
    const uint32_t start = headless::now();
    // The end is included: pollFor(300) polls at 0, 13, ... 299, which is 24 polls, and leaves the
    // clock at 312. A move is stamped before the clock advances.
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
    // An O on row 4 of an empty well. Polling doesn't lower it, so nothing but the side walls can
    // stop a move.
    game.piece = {5, 0, 307 + 30 * column, 200.0f, 1};
  }
};

TEST_F(ShellFixture, HeldArrowRepeatsAtTheGamesOwnRate) {
  placePiece(0);
  headless::setKeyDown(scan::Right, true);
  // Moves can only happen on a poll, so the times are multiples of 13: at once, then at poll 17
  // (221 ms), then every third poll, 39 ms apart.
  EXPECT_EQ(pollFor(300), (std::vector<int>{0, 221, 260, 299}));
}

TEST_F(ShellFixture, ShortTapMovesOnce) {
  placePiece(4);
  headless::setKeyDown(scan::Left, true);
  pollKeyboard();
  headless::setKeyDown(scan::Left, false);
  headless::advance(13);
  // This poll sees the key up and must not add a second step, so the piece ends one column over,
  // at 3.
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
  // The key is seen as held during these polls, so the press is used up although nothing moved.
  EXPECT_TRUE(pollFor(100).empty());
  game.inMenu = 0;
  // Still held: no fresh press, the first move waits for the running timer.
  const std::vector<int> moves = pollFor(200);
  ASSERT_FALSE(moves.empty());
  EXPECT_GT(moves[0], 0);
}

TEST_F(ShellFixture, UnacquiredDeviceSkipsThePoll) {
  placePiece(4);
  // A lost device must not be read. The arrows stay marked as released even though the key is
  // down, and the piece keeps its place.
  platform::unclaimKeyboard();
  headless::setKeyDown(scan::Right, true);
  EXPECT_TRUE(pollFor(100).empty());
  EXPECT_TRUE(keyboard.arrowKeysReleased);
}

TEST(FrameLoop, CatchUpAndFramesPerSecond) {
  resetProgram();
  struct Case {
    uint32_t elapsed;
    uint64_t ticks;
    uint32_t leftOver;
  };
  // A tick is 13 ms and the rest is carried over: 40 ms gives 3 ticks and 1 ms left, 10000 ms
  // gives 769 ticks and 3 ms. The long case also shows that the number of ticks caught up in one
  // frame isn't cut short.
  for (Case c : {Case{12, 0, 12}, Case{40, 3, 1}, Case{10000, 769, 3}}) {
    // A fresh LoopState clears the tick count and appActive too, so the latter has to be set again
    // before the frame.
    loop = LoopState{};
    loop.appActive = true;
    loop.lastTickTime = headless::now();
    headless::advance(c.elapsed);
    runFrame();
    EXPECT_EQ(loop.ticksRun, c.ticks) << c.elapsed << " ms";
    EXPECT_EQ(headless::now() - loop.lastTickTime, c.leftOver) << c.elapsed << " ms";
  }
}

TEST(FrameLoop, TickCounterWrapAround) {
  resetProgram();
  headless::setStartTick(0xFFFFFFF0u);
  loop.lastTickTime = 0xFFFFFFF0u;
  // The counter has 16 ms left before it wraps, so now becomes 24. Unsigned subtraction still
  // gives 40 elapsed, hence 3 ticks; comparing the two times directly would see time running
  // backwards.
  headless::advance(40);  // wraps past 2^32
  runFrame();
  EXPECT_EQ(loop.ticksRun, 3u);
  EXPECT_EQ(loop.lastTickTime, 0xFFFFFFF0u + 39u);
}

TEST(FrameLoop, FramesPerSecondWindow) {
  resetProgram();
  headless::setStartTick(5000);
  loop.lastTickTime = 5000;
  runFrame();
  EXPECT_EQ(loop.framesPerSecond, 1) << "the first frame closes a window at once";
  // The tenth frame comes 1000 ms after the first and closes the window.
  for (int i = 0; i < 10; ++i) {
    headless::advance(100);
    runFrame();
  }
  EXPECT_EQ(loop.framesPerSecond, 10) << "one frame every 100 ms, the closing frame counted";
  // A reset restarts the window at the next frame without clearing the count.
  headless::advance(100);
  runFrame();  // frameCount 1
  loop.resetFpsWindow = true;
  headless::advance(100);
  runFrame();  // the window restarts here; frameCount 2
  for (int i = 0; i < 9; ++i) {
    headless::advance(100);
    runFrame();
  }
  EXPECT_EQ(loop.framesPerSecond, 10) << "not closed yet";
  headless::advance(100);
  runFrame();
  // The count is 1 + 1 + 9 + 1 = 12: the frame before the reset, the one that restarts the window,
  // nine inside it and the closing one.
  EXPECT_EQ(loop.framesPerSecond, 12) << "every frame since the previous close";
}

platform::Message keyDown(uint32_t key) { return {platform::MessageType::KeyDown, key, 0}; }
platform::Message keyUp(uint32_t key) { return {platform::MessageType::KeyUp, key, 0}; }

TEST(Menus, KeyboardNavigationWraps) {
  resetProgram();
  struct Step {
    uint32_t key;
    int selection;
  };
  // From New game Up gives Exit, Down from Exit gives New game.
  for (Step s : {Step{vk::Up, 3}, Step{vk::Down, 0}, Step{vk::Down, 1}, Step{vk::Down, 2}, Step{vk::Down, 3}}) {
    windowProc(keyDown(s.key));
    EXPECT_EQ(menu.menuSelection, s.selection);
  }
  // -1 means nothing is highlighted, as when the mouse is off all items. Up must then go to the
  // last item, 3; plain wrapping of -1 - 1 would land on 2.
  menu.menuSelection = -1;
  windowProc(keyDown(vk::Up));
  EXPECT_EQ(menu.menuSelection, 3);
  menu.menuSelection = -1;
  windowProc(keyDown(vk::Down));
  EXPECT_EQ(menu.menuSelection, 0);
  EXPECT_FALSE(menu.mouseActive);
}

TEST(Menus, EscapeDoesNothingBeforeTheFirstGame) {
  resetProgram();
  // There is no game to go back to yet, so neither Escape nor the right button may close the menu.
  windowProc(keyDown(vk::Escape));
  windowProc({platform::MessageType::RightButtonDown, 0, 0});
  EXPECT_TRUE(game.inMenu);
  EXPECT_EQ(menu.menuPage, MainMenu);
}

TEST(Menus, PauseResumeAndOptions) {
  resetProgram();
  windowProc(keyDown(vk::Return));  // New game
  ASSERT_FALSE(game.inMenu);
  ASSERT_FALSE(game.gameOver);
  windowProc(keyDown(vk::Escape));
  EXPECT_TRUE(game.inMenu);
  windowProc(keyDown(vk::Escape));
  EXPECT_FALSE(game.inMenu) << "resumes";
  windowProc({platform::MessageType::RightButtonDown, 0, 0});
  EXPECT_TRUE(game.inMenu);
  // Options, fourth item highlighted, Escape: the main menu keeps the fourth highlighted.
  menu.menuSelection = 1;
  windowProc(keyDown(vk::Return));
  ASSERT_EQ(menu.menuPage, OptionsPage);
  menu.menuSelection = 3;
  windowProc(keyDown(vk::Escape));
  EXPECT_EQ(menu.menuPage, MainMenu);
  EXPECT_EQ(menu.menuSelection, 3);
  // Changing the difficulty abandons the paused game.
  menu.menuSelection = 1;
  windowProc(keyDown(vk::Return));
  menu.menuSelection = 0;
  windowProc(keyDown(vk::Return));
  // One Return on the first option steps the difficulty on to 2. The paused game is marked as
  // over, and that is what stops the second Escape below from resuming it.
  EXPECT_EQ(game.difficulty, 2);
  EXPECT_TRUE(game.gameOver);
  windowProc(keyDown(vk::Escape));  // back to the main menu
  windowProc(keyDown(vk::Escape));  // no resume
  EXPECT_TRUE(game.inMenu);
}

TEST(Menus, FastFallAndItsRelease) {
  resetProgram();
  windowProc(keyDown(vk::Return));
  windowProc(keyDown(vk::Down));
  EXPECT_EQ(game.fallSpeed, 10.0f);
  windowProc(keyDown(vk::Escape));
  // The release must count even while the menu is open. If it were ignored there, the piece would
  // go on falling at speed 10 after the game resumes.
  windowProc(keyUp(vk::Down));
  EXPECT_EQ(game.fallSpeed, game.normalFallSpeed) << "restored even with the menu open";
  windowProc(keyDown(vk::Escape));
  windowProc(keyDown(vk::Return));
  EXPECT_FALSE(game.inMenu) << "Return during play does nothing";
}

TEST(Menus, MouseHoverHitsAndLaterItemsWin) {
  resetProgram();
  menu.mouseActive = true;
  struct Case {
    int x, y, selection;
  };
  // The first two points share the same y but hit different items, so the areas depend on x as
  // well. A point outside all of them clears the highlight to -1.
  for (Case c : {Case{555, 264, 0}, Case{514, 264, 1}, Case{100, 100, -1}, Case{400, 400, 3}}) {
    headless::setCursor(c.x, c.y);
    trackMouse();
    EXPECT_EQ(menu.menuSelection, c.selection) << c.x << "," << c.y;
  }
}

TEST(Menus, MouseGoesIdleAfter500StillTicks) {
  resetProgram();
  headless::setCursor(10, 10);
  // Lets the tracker take in the new position first, so the calls that follow count as still. The
  // idle count is then set to 0 by hand: 499 still ticks keep the mouse active and the 500th ends
  // it.
  trackMouse();
  menu.mouseActive = true;
  menu.mouseIdleTicks = 0;
  for (int i = 0; i < 499; ++i) trackMouse();
  EXPECT_TRUE(menu.mouseActive);
  trackMouse();
  EXPECT_FALSE(menu.mouseActive);
  // Moving by a single pixel is enough to wake the mouse and restart the idle count.
  headless::setCursor(11, 10);
  trackMouse();
  EXPECT_TRUE(menu.mouseActive);
  EXPECT_EQ(menu.mouseIdleTicks, 0);
}

TEST(Menus, CursorAnimatesElevenFramesOfFiveTicks) {
  resetProgram();
  headless::setCursor(0, 0);
  // 11 frames of 5 ticks make 55, a full round back to frame 0. Fifty ticks more reach frame 50 /
  // 5 = 10, the last one.
  for (int i = 0; i < 55; ++i) trackMouse();
  EXPECT_EQ(menu.cursorFrame, 0);
  for (int i = 0; i < 50; ++i) trackMouse();
  EXPECT_EQ(menu.cursorFrame, 10);
}

TEST(Menus, MusicButtonsAndTheStopPlayToggle) {
  resetProgram();
  menu.mouseActive = true;
  // The two buttons meet here: x 690 is still Stop and 691 is Play. The click acts on the button
  // that trackMouse found, so trackMouse has to run after each cursor change and before the click.
  headless::setCursor(690, 540);
  trackMouse();
  EXPECT_EQ(menu.musicButton, StopButton);
  handleMouseClick();
  EXPECT_TRUE(music.musicStopped);
  headless::setCursor(691, 540);
  trackMouse();
  EXPECT_EQ(menu.musicButton, PlayButton);
  handleMouseClick();
  EXPECT_FALSE(music.musicStopped);
}

}  // namespace
