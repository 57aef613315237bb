// The loading screen: the title picture, the bar in its place on it, and the version in the
// corner, shown once for every step.
#include "render/loading.h"

#include "render/assets.h"
#include "render/blit.h"
#include "render/fonts.h"
#include "render/present.h"

int32_t loadingStepCount = 0;

namespace {

constexpr double loadingBarFull = 278.0;
constexpr int loadingBarX = 485, loadingBarY = 552, loadingBarHeight = 13;

}  // namespace

void loadLoadingScreen() {
  for (int i = 0; i < loadingScreenRows; ++i) loadAssetRow(assetTable[i]);
}

int loadingBarWidth(int32_t steps) {
  const double width = static_cast<double>(steps) / loadingStepTotal * loadingBarFull;
  return width >= loadingBarFull ? static_cast<int>(loadingBarFull) : static_cast<int>(width);
}

void drawLoadingStep() {
  loadingStepCount += 1;
  blitOpaque(0, 0, titlenewSurface, {0, 0, 800, 600});
  blitOpaque(loadingBarX, loadingBarY, loadingSurface, {0, 0, loadingBarWidth(loadingStepCount), loadingBarHeight});
  if (TextGroup text{}) {
    text.font(fontSmall);
    text.draw(748, 8, "v.1.33", 0x000000);
    text.draw(745, 5, "v.1.33", 0xC8C8C8);
  }
  presentLoadingStep();
}
