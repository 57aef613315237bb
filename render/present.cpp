#include "render/present.h"

#include "platform/keyboard.h"
#include "records/keyboard.h"
#include "render/assets.h"

using platform::DisplayResult;

DisplayResult presentFrame() {
  for (;;) {
    const DisplayResult result = platform::flipPrimary();
    if (result == DisplayResult::WasStillDrawing) continue;
    if (result == DisplayResult::SurfaceLost) {
      restoreSurfaces();
      if (keyboard.deviceReady) platform::claimKeyboard();
    }
    return result;
  }
}

DisplayResult presentLoadingStep() {
  const DisplayResult result = platform::flipPrimary(platform::FlipTiming::Now);
  if (result == DisplayResult::SurfaceLost) {
    restoreSurfaces();
    if (keyboard.deviceReady) platform::claimKeyboard();
  }
  return result;
}

DisplayResult restoreSurfaces() {
  const DisplayResult result = platform::restorePrimary();
  if (result != DisplayResult::Ok) return result;
  // Without a background picture (its file failed to load) there is nothing of it to restore,
  // and the reload still brings every other picture back.
  const DisplayResult background = resursSurface ? platform::restoreSurface(resursSurface) : DisplayResult::Ok;
  if (background == DisplayResult::Ok) loadAllAssets();
  return background;
}
