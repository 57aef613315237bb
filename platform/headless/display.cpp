// The headless display: set-up steps that can be made to fail, a flip that charges the
// frame's virtual time, loss while the game is in the background.
#include "platform/display.h"
#include "platform/headless/headless.h"

namespace platform {

bool createDisplayObject() { return !headless::stepFails("DirectDrawCreate"); }
bool queryDisplayInterface() { return !headless::stepFails("QueryInterface"); }
bool setCooperativeLevel() { return !headless::stepFails("SetCooperativeLevel"); }
bool setDisplayMode(int, int, int) { return !headless::stepFails("SetDisplayMode"); }
bool createPrimarySurface(int) { return !headless::stepFails("CreateSurface"); }
bool attachBackBuffer() { return !headless::stepFails("GetAttachedSurface"); }
void releaseDisplay() {}

DisplayResult flipPrimary() {
  headless::framePresented();
  return headless::displayLost() ? DisplayResult::SurfaceLost : DisplayResult::Ok;
}

DisplayResult restorePrimary() {
  if (!headless::inForeground()) return DisplayResult::Failed;
  headless::setDisplayLost(false);
  return DisplayResult::Ok;
}

}  // namespace platform
