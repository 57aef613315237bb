#include "shell/window_proc.h"

#include "audio/music.h"
#include "audio/sound.h"
#include "persist/highscore_files.h"
#include "persist/highscores.h"
#include "platform/keys.h"
#include "records/loop.h"
#include "rules/game_state.h"
#include "rules/piece.h"
#include "shell/menus.h"
#include "shell/quit.h"
#include "shell/report.h"

using platform::Message;
using platform::MessageType;

static bool nameEntryActive() { return game.nameEntryRow != -1; }

// Escape or the right button: open the menu over a running game, or go back / resume.
static void escapeAction() {
  if (!game.inMenu) {
    openPauseMenu();
    return;
  }
  switch (menu.menuPage) {
    case MainMenu:
      if (!game.gameOver) {
        game.inMenu = 0;
        openMainMenu();
      }
      break;
    case OptionsPage: switchMenuPage(MainMenu); break;
    case HighScoresPage:
      if (nameEntryActive()) break;
      switchMenuPage(MainMenu);
      break;
  }
}

static void highlightPrevious() {
  // With the pointer still active, the next trackMouse would put the highlight back on the item
  // under it.
  menu.mouseActive = false;
  menu.menuSelection -= 1;
  // Also covers a selection of -1, left by the mouse: it becomes -2 and wraps to the last item.
  if (menu.menuSelection < 0) menu.menuSelection = menu.menuItemCount - 1;
  playSound(Menu1Sound);
  menu.musicButton = NoButton;
}

static void highlightNext() {
  // From -1 this lands on the first item.
  menu.menuSelection += 1;
  if (menu.menuSelection >= menu.menuItemCount) menu.menuSelection = 0;
  menu.musicButton = NoButton;
  playSound(Menu1Sound);
  menu.mouseActive = false;
}

static void musicKey(uint32_t key) {
  if (key == vk::OemComma) {
    previousMusicTrack();
  } else if (key == vk::OemPeriod) {
    nextMusicTrack();
  } else if (key >= vk::Digit0 + 1 && key <= vk::Digit0 + 9) {
    const int digit = static_cast<int>(key - vk::Digit0);
    // The CD source takes the digit itself and other sources count from 0, so key 3 asks for track
    // 3 or for number 2.
    playMusicTrack(music.musicSource == CdSource ? digit : digit - 1);
  }
}

// The keys held, as their messages tell, and whether each was pressed while the name entry was
// open: only those type into a name, so a drop key held as the game ends (and its auto-repeat)
// types nothing until it is let go and pressed again.
static bool keyHeld[256];
static bool pressedForName[256];

static void noteKeyDown(uint32_t key) {
  if (key >= 256) return;
  if (!keyHeld[key]) pressedForName[key] = nameEntryActive();
  keyHeld[key] = true;
}

static void noteKeyUp(uint32_t key) {
  if (key < 256) keyHeld[key] = pressedForName[key] = false;
}

// Key-ups are not seen while the game is in the background: every key counts as released.
static void forgetHeldKeys() {
  for (int key = 0; key < 256; ++key) keyHeld[key] = pressedForName[key] = false;
}

static void keyDown(uint32_t key) {
  noteKeyDown(key);
  if (nameEntryActive()) {
    if (key < 256 && pressedForName[key]) typeNameKey(key);
  } else {
    musicKey(key);
  }

  const bool inMenu = game.inMenu;
  switch (key) {
    case vk::Return:
      if (!inMenu) break;
      if (nameEntryActive()) {
        finishNameEntry();
        writeHighScores(false);
      } else {
        menu.mouseActive = false;
        activateMenuItem();
      }
      break;
    case vk::Escape:
      if (!nameEntryActive()) escapeAction();
      break;
    case vk::Up:
      if (inMenu)
        highlightPrevious();
      else
        rotatePiece();
      break;
    case vk::Down:
      if (inMenu)
        highlightNext();
      else
        game.fallSpeed = fastFallSpeed;
      break;
    case vk::Space:
      if (!inMenu) game.fallSpeed = fastFallSpeed;
      break;
    case vk::F5: menu.showLocalScores = true; break;
    case vk::F6: menu.showLocalScores = false; break;
    case vk::F12:
      if (!nameEntryActive()) quitGame();
      break;
  }
}

void handleMouseClick() {
  // Takes the pointer's present position first, since it may have moved since the last tick's
  // tracking.
  trackMouse();
  activateMenuItem();
  menu.mouseActive = true;
  menu.mouseIdleTicks = 0;
}

long windowProc(const Message& message) {
  switch (message.type) {
    case MessageType::Destroy:
      releaseDirectDraw();
      platform::postQuitMessage(0);
      return 0;
    case MessageType::ActivateApp:
      loop.appActive = message.value != 0;
      forgetHeldKeys();
      if (!loop.appActive) loop.inactiveSinceFrame = true;
      return 0;
    case MessageType::KeyDown: keyDown(message.value); return platform::defaultHandling(message);
    case MessageType::KeyUp:
      noteKeyUp(message.value);
      if (message.value == vk::Space || message.value == vk::Down) game.fallSpeed = game.normalFallSpeed;
      return platform::defaultHandling(message);
    case MessageType::Close: return closeWindow(message);
    case MessageType::LeftButtonDown: handleMouseClick(); return 0;
    case MessageType::RightButtonDown:
      if (!nameEntryActive()) escapeAction();
      return platform::defaultHandling(message);
    default: return platform::defaultHandling(message);
  }
}
