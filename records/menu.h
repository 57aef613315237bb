// The menu's record, read by the rules, the settings file, the drawing and the shell: its three
// pages and their items (one table of pictures and places that the pointer's hit test and the
// drawing both read), the four music buttons, and the state of the pointer and the highlight.
#pragma once
#include <cstdint>

enum MenuPage : int32_t { MainMenu = 0, HighScoresPage = 1, OptionsPage = 2 };
// The items of each page, in their order on it (menuSelection holds one of them).
enum class MainMenuItem : int32_t { NewGame = 0, Options = 1, HighScores = 2, Exit = 3 };
enum class HighScoresItem : int32_t { Difficulty = 0, Table = 1, Return = 2 };  // Table: local or Internet
enum class OptionsItem : int32_t { Difficulty = 0, ShowFps = 1, Music = 2, Return = 3 };
enum MusicButton : int32_t { NoButton = 0, PreviousButton = 1, NextButton = 2, StopButton = 3, PlayButton = 4 };

struct HitRect {
  int left, top, right, bottom;  // edges included
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

struct MenuItem {
  MenuPage page;
  int index;
  const char* bitmap;
  HitRect hit;
};

constexpr int menuItemTotal = 11;
extern const MenuItem menuItems[menuItemTotal];
extern const int32_t menuPageItemCounts[3];
// The menu items of a page in index order, and their count.
const MenuItem* pageItems(MenuPage page);

extern const HitRect previousButtonRect, nextButtonRect, stopPlayButtonRect;

struct MenuState {
  MenuPage menuPage = MainMenu;
  int32_t menuSelection = 0;
  int32_t menuItemCount = 4;
  bool showLocalScores = true;
  int32_t shownDifficulty = 1;
  int32_t mouseX = 0, mouseY = 0;
  int32_t previousMouseX = 0, previousMouseY = 0;
  bool mouseActive = false;
  int32_t mouseIdleTicks = 0;
  MusicButton musicButton = NoButton;
  int32_t cursorFrame = 0;
  int32_t cursorFrameTicks = 0;
  bool showFps = true;
};

extern MenuState menu;
