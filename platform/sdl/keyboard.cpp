// The polled keyboard device. The state is kept from SDL's key and game-pad events as they are
// pumped into the message queue, so a poll sees every key that went down or up before it. Each
// source (a physical key, a pad's button or stick direction) holds the device key it stands for
// until it is released; a key reads as down while any source holds it. Like the device it stands
// for, it is taken away whenever the game loses the foreground and is given back only when the
// game claims it again.
#include <cstring>
#include <map>

#include "platform/journal/backend.h"
#include "platform/keyboard.h"
#include "platform/sdl/backend.h"

namespace {

struct Device {
  bool created = false;
  bool claimed = false;
  std::map<int, int> heldAs;  // source -> device key it holds
  uint8_t holders[256] = {};
};

Device device;

}  // namespace

namespace sdl {

void holdDeviceKey(int source, int deviceKey, bool down) {
  const auto held = device.heldAs.find(source);
  if (held != device.heldAs.end()) {
    if (down && held->second == deviceKey) return;
    device.holders[held->second] -= 1;
    device.heldAs.erase(held);
  }
  if (down && deviceKey > 0 && deviceKey < 256) {
    device.heldAs[source] = deviceKey;
    device.holders[deviceKey] += 1;
  }
}

}  // namespace sdl

namespace platform::backend {

bool createKeyboardDevice() {
  if (!sdl::gameWindow()) return false;
  device.created = true;
  return true;
}

bool claimKeyboard() {
  if (!device.created || !sdl::isForeground()) return false;
  device.claimed = true;
  return true;
}

// Keys held while the game is away are not known to be held when it comes back.
void unclaimKeyboard() {
  device.claimed = false;
  device.heldAs.clear();
  std::memset(device.holders, 0, sizeof device.holders);
}

void releaseKeyboardDevice() {
  device.created = false;
  device.claimed = false;
}

bool readKeyboardState(uint8_t state[256]) {
  if (!device.claimed) return false;
  for (int i = 0; i < 256; ++i) state[i] = device.holders[i] ? 0x80 : 0;
  return true;
}

}  // namespace platform::backend
