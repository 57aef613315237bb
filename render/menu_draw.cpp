// Menu pages: every title is an opaque blit, every item, value and the cursor a keyed blit; the
// high-score rows are shadowed text in one device context, all shadows first.
#include "render/menu_draw.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/music.h"
#include "persist/highscores.h"
#include "render/assets.h"
#include "render/blit.h"
#include "render/fonts.h"
#include "rules/game_state.h"

namespace {

// Holds the address of the surface variable, not its value, so the tables below can exist before
// any picture is loaded and each draw reads what the variable holds then.
struct Picture {
  platform::DisplaySurface** surface;
  int width, height, x, y;
};

void drawPicture(const Picture& p) { blitKeyed(p.x, p.y, *p.surface, {0, 0, p.width, p.height}); }

// Indexed by MenuPage in drawMenuTitle, so the rows must keep the order of that enum's values.
const Picture titles[3] = {
    {&menuSurface, 196, 60, 366, 106},
    {&hiscoreMenuSurface, 261, 66, 331, 97},
    {&optionsMenuSurface, 215, 79, 346, 91},
};

// Indexed by difficulty, in the same order as difficultyNames in render/panel.cpp. Each picture
// has its own x because the widths differ: 524 + 57 / 2 puts the middle of the third at about 552.
const Picture difficultyValues[difficultyCount] = {
    {&easySurface, 59, 27, 517, 197},      {&normalSurface, 91, 27, 509, 192},   {&hardSurface, 57, 27, 524, 193},
    {&superhardSurface, 66, 45, 520, 187}, {&megahardSurface, 60, 44, 525, 187},
};

const Picture localValue{&localSurface, 66, 29, 512, 251};
const Picture internetValue{&internetSurface, 89, 29, 512, 251};
const Picture yesValue{&yesSurface, 45, 28, 530, 255};
const Picture noValue{&noSurface, 33, 21, 535, 255};
const Picture cdValue{&cdSurface, 47, 30, 530, 302};
const Picture midiValue{&midiSurface, 76, 30, 518, 302};

// A difficulty outside the table draws nothing instead of reading past its ends.
void drawDifficultyValue(int difficulty) {
  if (difficulty >= 0 && difficulty < difficultyCount) drawPicture(difficultyValues[difficulty]);
}

// A row's name: the stored one, or the name being typed into it (with its cursor) when the
// row is the one being named and the page shows the difficulty that was played.
std::string rowName(const HighScoreEntry& entry, int row) {
  // Without the second test the typed name would also replace the same row on the pages of the
  // other difficulties.
  if (game.nameEntryRow == row && game.playedDifficulty == menu.shownDifficulty) {
    // Held between 0 and the array's size, because strnlen below reads up to this limit; a zero
    // byte before it ends the name earlier.
    int length = highScores.nameEntryLength;
    if (length < 0) length = 0;
    if (length > static_cast<int>(sizeof highScores.nameEntryText)) length = sizeof highScores.nameEntryText;
    std::string typed(highScores.nameEntryText, strnlen(highScores.nameEntryText, length));
    if (highScores.nameCursorVisible) typed += '_';
    return typed;
  }
  return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

void drawHighScoreTable() {
  if (menu.shownDifficulty < 0 || menu.shownDifficulty >= difficultyCount) return;
  const bool local = menu.showLocalScores;
  const HighScoreTable& table = (local ? highScores.localScores : highScores.internetScores)[menu.shownDifficulty];
  TextGroup text;
  if (!text) return;
  text.font(fontSmall);

  std::string names[highScoreRows];
  char places[highScoreRows][4], scores[highScoreRows][16];
  for (int i = 0; i < highScoreRows; ++i) {
    names[i] = rowName(table.entries[i], i);
    std::snprintf(places[i], sizeof places[i], "%d", i + 1);
    std::snprintf(scores[i], sizeof scores[i], "%d", table.entries[i].score);
  }
  // "10" stands 5 pixels left of the single-digit places.
  auto placeX = [](int row) { return row == highScoreRows - 1 ? 320 : 325; };
  // Shadows lie 3 pixels right of and below the faces: row 2 has its shadow at y = 343 and its
  // face at 340.
  for (int i = 0; i < highScoreRows; ++i) {
    const int y = 303 + 20 * i;
    text.draw(placeX(i), y, places[i], 0x000000);
    text.draw(350, y, names[i], 0x000000);
    text.draw(560, y, scores[i], 0x000000);
  }
  for (int i = 0; i < highScoreRows; ++i) {
    const int y = 300 + 20 * i;
    const platform::ColorRef colour = highScoreRowColour(local, i);
    text.draw(placeX(i) - 3, y, places[i], colour);
    text.draw(347, y, names[i], colour);
    text.draw(557, y, scores[i], colour);
  }
}

}  // namespace

// The row must not be negative, as it indexes the greens. Local greys fall from 200 in steps of
// 10, so row 9 gets 110; the Internet greys go on after the three greens with 225 at row 3.
platform::ColorRef highScoreRowColour(bool local, int row) {
  if (local) {
    const auto grey = static_cast<uint8_t>(200 - 10 * row);
    return platform::rgb(grey, grey, grey);
  }
  static constexpr platform::ColorRef greens[3] = {0x00C800, 0x32C832, 0x64C864};
  if (row < 3) return greens[row];
  const auto grey = static_cast<uint8_t>(255 - 10 * row);
  return platform::rgb(grey, grey, grey);
}

void drawMenuTitle(MenuPage page) {
  const Picture& t = titles[page];
  blitOpaque(t.x, t.y, *t.surface, {0, 0, t.width, t.height});
}

platform::DisplaySurface** menuItemSurface(const MenuItem& item) {
  for (const AssetRow& row : assetTable)
    if (std::strcmp(row.file, item.bitmap) == 0) return row.surface;
  return nullptr;
}

void drawMenuItem(MenuPage page, int item) {
  if (item < 0 || item >= menuPageItemCounts[page]) return;
  // The item's surface, found in the asset table once for all frames.
  static const auto surfaces = [] {
    std::array<platform::DisplaySurface**, menuItemTotal> found{};
    // Only the string search is done once: what is kept is the address of each surface variable,
    // so the surface itself is read again at every draw.
    for (int i = 0; i < menuItemTotal; ++i) found[i] = menuItemSurface(menuItems[i]);
    return found;
  }();
  const MenuItem& p = pageItems(page)[item];
  // The item lies inside menuItems, so the pointer difference is its index in the whole table,
  // which is how surfaces is ordered.
  platform::DisplaySurface** surface = surfaces[&p - menuItems];
  if (!surface) return;
  // The highlighted picture sits directly under the normal one in the same surface, so the
  // selected item reads from p.height to 2 * p.height.
  const int top = menu.menuSelection == item ? p.height : 0;
  blitKeyed(p.x, p.y, *surface, {0, top, p.width, top + p.height});
}

void drawMenu() {
  switch (menu.menuPage) {
    case MainMenu:
      drawMenuTitle(MainMenu);
      for (int item = 0; item < menuPageItemCounts[MainMenu]; ++item) drawMenuItem(MainMenu, item);
      break;
    case HighScoresPage:
      drawMenuTitle(HighScoresPage);
      for (int item = 0; item < menuPageItemCounts[HighScoresPage]; ++item) drawMenuItem(HighScoresPage, item);
      drawDifficultyValue(menu.shownDifficulty);
      drawPicture(menu.showLocalScores ? localValue : internetValue);
      drawHighScoreTable();
      break;
    case OptionsPage:
      drawMenuTitle(OptionsPage);
      // Where pictures overlap the later blit wins, so item 3 goes beneath the other three.
      for (const int item : {3, 0, 1, 2}) drawMenuItem(OptionsPage, item);
      drawDifficultyValue(game.difficulty);
      drawPicture(menu.showFps ? yesValue : noValue);
      // A source that is neither CD nor MIDI leaves the value blank.
      if (music.musicSource == CdSource)
        drawPicture(cdValue);
      else if (music.musicSource == MidiSource)
        drawPicture(midiValue);
      break;
  }
}

void drawCursor() {
  if (!menu.mouseActive) return;
  const int f = menu.cursorFrame;
  // Frames are 40 x 40 side by side, so frame 2 spans x = 80 to 120; the frame's top-left corner
  // lands on the mouse position.
  blitKeyed(menu.mouseX, menu.mouseY, cursorSurface, {40 * f, 0, 40 * f + 40, 40});
}
