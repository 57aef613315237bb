// The menus through the window procedure's keys and the pointer.
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "rules/piece.h"
#include "shell/window_proc.h"
#include "tests/support/program_fixture.h"

namespace {

// Plays the menus as a user would, with key and button messages sent to windowProc and the pointer
// placed by headless::setCursor and then read by trackMouse. Both ways in change the same global
// menu, game and music state, which the tests inspect directly. That state outlives a test, so
// each one begins with resetProgram.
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
  // With -1 no item is highlighted: Up then goes to the last item and Down to the first.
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
  windowProc(keyDown(vk::Escape));
  windowProc({platform::MessageType::RightButtonDown, 0, 0});
  EXPECT_TRUE(game.inMenu);
  EXPECT_EQ(menu.menuPage, MainMenu);
}

TEST(Menus, PauseResumeAndOptions) {
  resetProgram();
  // After the reset item 0 is selected, so Return starts a game.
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
  // Item 0 of the options is the difficulty, and one Return changes it to 2 and ends the paused
  // game.
  menu.menuSelection = 0;
  windowProc(keyDown(vk::Return));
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
  // The key is released while the game is paused. If the menu swallowed the release, the game
  // would resume still falling at 10.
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
  // Where the areas of two items overlap the later one is taken. A pointer over no item gives -1.
  for (Case c : {Case{555, 264, 0}, Case{514, 264, 1}, Case{100, 100, -1}, Case{400, 400, 3}}) {
    headless::setCursor(c.x, c.y);
    trackMouse();
    EXPECT_EQ(menu.menuSelection, c.selection) << c.x << "," << c.y;
  }
}

TEST(Menus, MouseGoesIdleAfter500StillTicks) {
  resetProgram();
  headless::setCursor(10, 10);
  // This call takes in the move to (10, 10), so the calls counted below see a still pointer. The
  // 499th leaves the mouse active and the 500th makes it idle.
  trackMouse();
  menu.mouseActive = true;
  menu.mouseIdleTicks = 0;
  for (int i = 0; i < 499; ++i) trackMouse();
  EXPECT_TRUE(menu.mouseActive);
  trackMouse();
  EXPECT_FALSE(menu.mouseActive);
  headless::setCursor(11, 10);
  trackMouse();
  EXPECT_TRUE(menu.mouseActive);
  EXPECT_EQ(menu.mouseIdleTicks, 0);
}

TEST(Menus, CursorAnimatesElevenFramesOfFiveTicks) {
  resetProgram();
  headless::setCursor(0, 0);
  // 11 frames of 5 ticks make 55 calls for a full round back to frame 0, and 50 more reach frame
  // 10, the last.
  for (int i = 0; i < 55; ++i) trackMouse();
  EXPECT_EQ(menu.cursorFrame, 0);
  for (int i = 0; i < 50; ++i) trackMouse();
  EXPECT_EQ(menu.cursorFrame, 10);
}

TEST(Menus, MusicButtonsAndTheStopPlayToggle) {
  resetProgram();
  menu.mouseActive = true;
  headless::setCursor(690, 540);
  // trackMouse works out the button under the pointer before each click. While music plays that is
  // Stop, and once it is stopped the next position gives Play.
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
