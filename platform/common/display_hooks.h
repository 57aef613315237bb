// What the backends, the tests and screenshots may reach of the shared display beyond what the
// game itself uses: a surface's picture, and the hooks a backend adds to the display.
#pragma once

#include "platform/common/surface.h"
#include "platform/display.h"

namespace platform {

// A surface's picture as it stands, lost or not; null for null.
const Surface* surfacePicture(const DisplaySurface* surface);

// What a backend may add to the shared display.
struct DisplayHooks {
  // A set-up step, named as the game reports it ("DirectDrawCreate", "QueryInterface",
  // "SetCooperativeLevel", "SetDisplayMode", "CreateSurface", "GetAttachedSurface"), fails.
  bool (*stepFails)(const char* step) = nullptr;
  // Called at every flip, shown or not: the scripted driver charges a frame's time here.
  void (*flipped)() = nullptr;
};
void setDisplayHooks(const DisplayHooks& hooks);
DisplayHooks displayHooks();

}  // namespace platform
