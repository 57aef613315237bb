// The keyboard device's record, read by the presenting of a frame (which takes the device back
// after the display comes back) and by the shell's key repeat for the left and right arrows: one
// move at the press, the first repeat after 200 ms, then one every 20 ms (as polled).
#pragma once
#include <cstdint>

struct KeyboardState {
  bool deviceReady = false;
  bool arrowKeysReleased = true;
  uint32_t repeatClock = 0;
  uint32_t repeatDueTime = 0;
};

constexpr uint32_t firstRepeatDelay = 200;
constexpr uint32_t repeatInterval = 20;

extern KeyboardState keyboard;
