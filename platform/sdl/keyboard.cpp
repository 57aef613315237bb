// The polled keyboard device. The state is kept from SDL's key and game-pad events as they are
// pumped into the message queue, so a poll sees every key that went down or up before it. Each
// source (a physical key, a pad's button or stick direction) holds the device key it stands for
// until it is released; a key reads as down while any source holds it. Like the device it stands
// for, it is taken away whenever the game loses the foreground and is given back only when the
// game acquires it again.
#include <cstring>
#include <map>

#include "platform/journal/backend.h"
#include "platform/keyboard.h"
#include "platform/sdl/backend.h"

namespace {

struct Device {
  bool created = false;
  bool acquired = false;
  std::map<int, int> heldAs;  // source -> device key it holds
  uint8_t holders[256] = {};
};

Device d;

}  // namespace

namespace sdl {

void holdDeviceKey(int source, int deviceKey, bool down) {
  const auto held = d.heldAs.find(source);
  if (held != d.heldAs.end()) {
    if (down && held->second == deviceKey) return;
    d.holders[held->second] -= 1;
    d.heldAs.erase(held);
  }
  if (down && deviceKey > 0 && deviceKey < 256) {
    d.heldAs[source] = deviceKey;
    d.holders[deviceKey] += 1;
  }
}

}  // namespace sdl

namespace platform::backend {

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
  d.heldAs.clear();
  std::memset(d.holders, 0, sizeof d.holders);
}

void releaseKeyboardDevice() {
  d.created = false;
  d.acquired = false;
}

bool readKeyboardState(uint8_t state[256]) {
  if (!d.acquired) return false;
  for (int i = 0; i < 256; ++i) state[i] = d.holders[i] ? 0x80 : 0;
  return true;
}

}  // namespace platform::backend
