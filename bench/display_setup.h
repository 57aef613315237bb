// The headless window and the 800 x 600 16-bit display with its primary surface and back
// buffer, made the way the game's start makes them, once per benchmark program.
#pragma once

#include "platform/display.h"
#include "platform/window.h"

namespace benchsetup {

inline long ignoreMessages(const platform::Message&) { return 0; }

// True the first time: the caller then adds what its benchmarks need (fonts, pictures, keys).
inline bool openDisplayOnce() {
  static bool done = false;
  if (done) return false;
  done = true;
  platform::createWindow("Quorix", ignoreMessages);
  platform::showWindow();
  platform::createDisplayObject();
  platform::queryDisplayInterface();
  platform::setCooperativeLevel();
  platform::setDisplayMode(800, 600, 16);
  platform::createPrimarySurface(1);
  platform::attachBackBuffer();
  return true;
}

}  // namespace benchsetup
