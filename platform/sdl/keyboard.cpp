// The polled keyboard device. The state is kept from SDL's key events as they are pumped into
// the message queue, so a poll sees every key that went down or up before it. Like the device it
// stands for, it is taken away whenever the game loses the foreground and is given back only when
// the game acquires it again.
#include <cstring>

#include "platform/keyboard.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/keymap.h"

namespace {

struct Device {
  bool created = false;
  bool acquired = false;
  uint8_t keys[256] = {};
};

Device d;

}  // namespace

namespace sdl {

void keyboardEvent(SDL_Scancode scancode, bool down) {
  const int code = deviceKeyFor(scancode);
  if (code > 0 && code < 256) d.keys[code] = down ? 0x80 : 0;
}

}  // namespace sdl

namespace platform {

bool createKeyboardDevice() {
  if (!sdl::gameWindow()) return false;
  d.created = true;
  return true;
}

bool acquireKeyboard() {
  if (!d.created || !sdl::isForeground()) return false;
  d.acquired = true;
  return true;
}

// Keys held while the game is away are not known to be held when it comes back.
void unacquireKeyboard() {
  d.acquired = false;
  std::memset(d.keys, 0, sizeof d.keys);
}

void releaseKeyboardDevice() {
  d.created = false;
  d.acquired = false;
}

bool readKeyboardState(uint8_t state[256]) {
  if (!d.acquired) return false;
  std::memcpy(state, d.keys, sizeof d.keys);
  return true;
}

}  // namespace platform
