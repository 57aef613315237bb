// Until the pictures exist, loading counts its steps and shows nothing.
#include "render/assets.h"

#include "render/frame.h"

int32_t loadingStepCount = 0;
static constexpr int assetFileCount = 39;

void loadLoadingScreen() {}

void loadAllAssets() {
  for (int i = 0; i < assetFileCount; ++i) drawLoadingStep();
}

void drawLoadingStep() {
  loadingStepCount += 1;
  presentFrame();
}

void showFarewellPicture() {}

void releaseSurfaces() {}
