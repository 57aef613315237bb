#include "render/frame.h"

#include "platform/keyboard.h"
#include "render/assets.h"
#include "shell/keyboard.h"

using platform::DisplayResult;

void renderFrame() { presentFrame(); }

DisplayResult presentFrame() {
  for (;;) {
    const DisplayResult result = platform::flipPrimary();
    if (result == DisplayResult::WasStillDrawing) continue;
    if (result == DisplayResult::SurfaceLost) {
      restoreSurfaces();
      if (keyboard.deviceReady) platform::acquireKeyboard();
    }
    return result;
  }
}

DisplayResult restoreSurfaces() {
  const DisplayResult result = platform::restorePrimary();
  if (result != DisplayResult::Ok) return result;
  loadAllAssets();
  return result;
}
