#include "shell/keyboard.h"

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "rules/game_state.h"
#include "rules/piece.h"

bool initKeyboard() {
  if (!platform::createKeyboardDevice() || !platform::claimKeyboard()) {
    releaseKeyboard();
    return false;
  }
  keyboard.deviceReady = true;
  return true;
}

void releaseKeyboard() {
  platform::unclaimKeyboard();
  platform::releaseKeyboardDevice();
  keyboard.deviceReady = false;
}

// One arrow key's step: a fresh press moves at once and starts the first-repeat delay;
// while held, a move comes at the first poll after the due time has been passed at a poll.
static void stepArrow(void (*move)()) {
  const uint32_t now = platform::tickCount();
  const bool playing = !game.inMenu;
  if (keyboard.arrowKeysReleased) {
    if (playing) move();
    keyboard.repeatClock = now;
    keyboard.repeatDueTime = now + firstRepeatDelay;
    keyboard.arrowKeysReleased = false;
  } else if (keyboard.repeatClock < keyboard.repeatDueTime) {
    keyboard.repeatClock = now;
  } else {
    if (playing) move();
    keyboard.repeatClock = now;
    keyboard.repeatDueTime = now + repeatInterval;
  }
}

void pollKeyboard() {
  if (!keyboard.deviceReady) return;
  uint8_t state[256];
  if (!platform::readKeyboardState(state)) return;
  const bool right = state[scan::Right] & 0x80;
  const bool left = state[scan::Left] & 0x80;
  if (right) stepArrow(movePieceRight);
  if (left) stepArrow(movePieceLeft);
  if (!right && !left) keyboard.arrowKeysReleased = true;
}
