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

// One item of a page: its picture (one state of width x height, the highlighted state below the
// normal one) and where it is drawn, which is also where the pointer hits it (edges included).
struct MenuItem {
  MenuPage page;
  int index;
  const char* bitmap;
  int x, y, width, height;
  constexpr HitRect hit() const { return {x, y, x + width, y + height}; }
};

// Every item of the three pages, page by page in index order: what the pointer hits, the
// highlight moves over and the drawing shows.
inline constexpr MenuItem menuItems[] = {
    {MainMenu, 0, "data\\Newgame.bmp", 365, 210, 190, 54},
    {MainMenu, 1, "data\\Options.bmp", 364, 254, 150, 59},
    {MainMenu, 2, "data\\Highscores.bmp", 360, 299, 216, 67},
    {MainMenu, 3, "data\\Exit.bmp", 353, 345, 118, 65},
    {HighScoresPage, 0, "data\\Difficulty.bmp", 329, 180, 179, 52},
    {HighScoresPage, 1, "data\\Type.bmp", 329, 236, 111, 60},
    {HighScoresPage, 2, "data\\Return.bmp", 309, 501, 293, 63},
    {OptionsPage, 0, "data\\Difficulty.bmp", 329, 180, 179, 52},
    {OptionsPage, 1, "data\\ShowFps.bmp", 326, 233, 181, 59},
    {OptionsPage, 2, "data\\MusicItem.bmp", 329, 291, 130, 49},
    {OptionsPage, 3, "data\\Return.bmp", 309, 501, 293, 63},
};
inline constexpr int menuItemTotal = static_cast<int>(sizeof menuItems / sizeof menuItems[0]);

constexpr int pageItemCount(MenuPage page) {
  int count = 0;
  for (const MenuItem& item : menuItems) count += item.page == page;
  return count;
}
// The items of each page, counted from the table.
inline constexpr int32_t menuPageItemCounts[3] = {pageItemCount(MainMenu), pageItemCount(HighScoresPage),
                                                  pageItemCount(OptionsPage)};

// The menu items of a page in index order (menuPageItemCounts[page] of them).
constexpr const MenuItem* pageItems(MenuPage page) {
  for (const MenuItem& item : menuItems)
    if (item.page == page) return &item;
  return nullptr;
}

constexpr bool inPageAndIndexOrder() {
  for (int i = 0; i < menuItemTotal; ++i) {
    const MenuItem& item = menuItems[i];
    if (&pageItems(item.page)[item.index] != &item) return false;
  }
  return true;
}
static_assert(inPageAndIndexOrder(), "menuItems lists each page's items together, in index order");

extern const HitRect previousButtonRect, nextButtonRect, stopPlayButtonRect;

struct MenuState {
  MenuPage menuPage = MainMenu;
  int32_t menuSelection = 0;
  int32_t menuItemCount = menuPageItemCounts[MainMenu];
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
