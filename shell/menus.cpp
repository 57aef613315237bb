#include "shell/menus.h"

#include "audio/music.h"
#include "audio/sound.h"
#include "persist/highscores.h"
#include "platform/window.h"
#include "rules/effects.h"
#include "rules/game_state.h"
#include "rules/new_game.h"
#include "rules/random.h"
#include "shell/quit.h"

// Compares the positions of the last two trackMouse calls, so it changes only when that runs.
bool mouseMoved() { return menu.mouseX != menu.previousMouseX || menu.mouseY != menu.previousMouseY; }

namespace {

// The music button under the pointer, if any; true when the pointer is over one.
bool hitMusicButton(int x, int y) {
  bool hit = false;
  if (previousButtonRect.contains(x, y)) {
    menu.musicButton = PreviousButton;
    hit = true;
  }
  if (nextButtonRect.contains(x, y)) {
    menu.musicButton = NextButton;
    hit = true;
  }
  if (stopPlayButtonRect.contains(x, y)) {
    menu.musicButton = music.musicStopped ? PlayButton : StopButton;
    hit = true;
  }
  return hit;
}

// Highlights the page's item under the pointer (where items overlap, the later one, but the
// page's last item ends the search); true when the pointer is over one.
bool hitMenuItem(int x, int y) {
  bool hit = false;
  const MenuItem* items = pageItems(menu.menuPage);
  const int count = menuPageItemCounts[menu.menuPage];
  for (int i = 0; i < count; ++i) {
    if (!items[i].hit().contains(x, y)) continue;
    menu.menuSelection = i;
    hit = true;
    if (i == count - 1) break;
  }
  return hit;
}

// The cursor's 11 frames, 5 ticks each.
void animateCursor() {
  menu.cursorFrameTicks += 1;
  if (menu.cursorFrameTicks < 5) return;
  menu.cursorFrameTicks = 0;
  menu.cursorFrame = menu.cursorFrame >= 10 ? 0 : menu.cursorFrame + 1;
}

// The pointer goes idle after 500 ticks without motion and wakes with the next.
void ageMouse(bool moved) {
  if (!moved && menu.mouseActive) menu.mouseIdleTicks += 1;
  if (menu.mouseIdleTicks >= 500) {
    menu.musicButton = NoButton;
    menu.mouseActive = false;
  }
  if (moved && !menu.mouseActive) {
    menu.mouseActive = true;
    menu.mouseIdleTicks = 0;
  }
}

}  // namespace

void trackMouse() {
  int x = 0, y = 0;
  platform::getCursorPos(x, y);
  menu.previousMouseX = menu.mouseX;
  menu.previousMouseY = menu.mouseY;
  menu.mouseX = x;
  menu.mouseY = y;
  const int32_t selectionOnEntry = menu.menuSelection;
  const bool moved = mouseMoved();

  if (moved) {
    menu.menuSelection = -1;
    menu.musicButton = NoButton;
  }
  bool hit = false;
  if (menu.mouseActive) hit |= hitMusicButton(x, y);
  if (game.inMenu && menu.mouseActive) hit |= hitMenuItem(x, y);
  if (!hit && moved)
    spawnParticles(static_cast<float>(x), static_cast<float>(y), 1.0f, 1.0f, randomInRange(0, 7), 3, PointerSpark);
  if (menu.menuSelection != selectionOnEntry && menu.menuSelection != -1) playSound(Menu1Sound);
  animateCursor();
  ageMouse(moved);
}

void switchMenuPage(MenuPage page) {
  menu.menuPage = page;
  // The up and down keys wrap at this count, so it has to change along with the page.
  menu.menuItemCount = menuPageItemCounts[page];
}

void openMenuPage(MenuPage page) {
  menu.menuSelection = 0;
  switchMenuPage(page);
}

void openMainMenu() { openMenuPage(MainMenu); }

void openPauseMenu() {
  game.inMenu = 1;
  openMainMenu();
}

void openHighScoresPage() {
  openMenuPage(HighScoresPage);
  menu.showLocalScores = true;
  menu.shownDifficulty = game.difficulty;
}

static void activateMusicButton() {
  switch (menu.musicButton) {
    case PreviousButton: previousMusicTrack(); break;
    case NextButton: nextMusicTrack(); break;
    case StopButton: stopMusic(); break;
    case PlayButton: startMusic(); break;
    case NoButton: break;
  }
}

// A new game from the menu: the rules start it, the pointer hides and the last game's name
// entry ends.
static void beginNewGame() {
  startNewGame();
  menu.mouseActive = false;
  highScores.nameEntryLength = 0;
}

// The next difficulty, from megahard back to easy.
static int32_t nextDifficulty(int32_t difficulty) { return difficulty >= difficultyCount - 1 ? 0 : difficulty + 1; }

static void activateMainMenuItem(MainMenuItem item) {
  switch (item) {
    case MainMenuItem::NewGame:
      playSound(Menu2Sound);
      beginNewGame();
      game.inMenu = 0;
      break;
    case MainMenuItem::Options:
      playSound(Menu2Sound);
      openMenuPage(OptionsPage);
      break;
    case MainMenuItem::HighScores:
      playSound(Menu2Sound);
      openHighScoresPage();
      break;
    case MainMenuItem::Exit: quitGame(); break;
  }
}

static void activateHighScoresItem(HighScoresItem item) {
  if (game.nameEntryRow != -1) return;  // the name being typed keeps the page
  switch (item) {
    case HighScoresItem::Difficulty:
      menu.shownDifficulty = nextDifficulty(menu.shownDifficulty);
      game.difficulty = menu.shownDifficulty;
      // Ends any game left waiting behind the menu: with gameOver set, Escape on the main page no
      // longer resumes it under another difficulty.
      game.gameOver = 1;
      playSound(Menu2Sound);
      break;
    case HighScoresItem::Table:
      menu.showLocalScores = !menu.showLocalScores;
      playSound(Menu2Sound);
      break;
    case HighScoresItem::Return:
      openMainMenu();
      playSound(Menu2Sound);
      break;
  }
}

static void activateOptionsItem(OptionsItem item) {
  switch (item) {
    case OptionsItem::Difficulty:
      // As on the high-score page, changing the difficulty gives up the interrupted game.
      game.gameOver = 1;
      game.difficulty = nextDifficulty(game.difficulty);
      playSound(Menu2Sound);
      break;
    case OptionsItem::ShowFps:
      playSound(Menu2Sound);
      menu.showFps = !menu.showFps;
      break;
    case OptionsItem::Music:
      playSound(Menu2Sound);
      toggleMusicSource();
      break;
    case OptionsItem::Return:
      openMainMenu();
      playSound(Menu2Sound);
      break;
  }
}

void activateMenuItem() {
  // This comes before the inMenu test, so the music buttons also work during play.
  if (menu.menuSelection == -1 && menu.mouseActive)
    activateMusicButton();
  else
    menu.musicButton = NoButton;
  if (!game.inMenu) return;
  if (menu.menuSelection == -1) return;

  switch (menu.menuPage) {
    case MainMenu: activateMainMenuItem(static_cast<MainMenuItem>(menu.menuSelection)); break;
    case HighScoresPage: activateHighScoresItem(static_cast<HighScoresItem>(menu.menuSelection)); break;
    case OptionsPage: activateOptionsItem(static_cast<OptionsItem>(menu.menuSelection)); break;
  }
}
