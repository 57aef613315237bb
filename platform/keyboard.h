// The polled keyboard device.
#pragma once
#include <cstdint>

namespace platform {

// Creates the system keyboard device for the game window; false on failure.
bool createKeyboardDevice();
// Gains access to the device; the platform takes it away while the game is in the background.
bool acquireKeyboard();
void unacquireKeyboard();
void releaseKeyboardDevice();
// Reads the 256-byte state (bit 7 set: key down), indexed by the codes of keys.h (dik).
// Fails while the device is not acquired.
bool readKeyboardState(uint8_t state[256]);

}  // namespace platform
