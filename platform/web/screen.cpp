// The page's screen: each picture is turned from RGB565 into the canvas's RGBA and put on the
// page's canvas, which the page scales to fit its window between black bars. Waiting for the
// display's refresh is waiting for the page's next animation frame, the browser's turn; a
// program that paces the frames itself (the replay) turns that off.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/common/screen.h"
#include "platform/common/surface.h"
#include "platform/journal/backend.h"
#include "platform/web/backend.h"

namespace {

std::vector<uint32_t> rgba(static_cast<size_t>(platform::screen::width) * platform::screen::height);
bool pacedByRefresh = true;
uint64_t shownCount = 0;

// Widened to 8 bits a channel as the screenshots widen them.
uint32_t toRgba(uint16_t p) {
  return uint32_t{platform::red565(p)} | uint32_t{platform::green565(p)} << 8 | uint32_t{platform::blue565(p)} << 16 |
         0xFF000000u;
}

EM_JS(void, pagePutPicture, (const uint32_t* pixels, int width, int height), {
  if (Module.quorixPicture) Module.quorixPicture(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
});

}  // namespace

namespace web {

void showPicture(const uint16_t* pixels, int pitch) {
  using platform::screen::height;
  using platform::screen::width;
  for (int y = 0; y < height; ++y) {
    const uint16_t* row = pixels + static_cast<long>(y) * pitch;
    uint32_t* out = rgba.data() + static_cast<long>(y) * width;
    for (int x = 0; x < width; ++x) out[x] = toRgba(row[x]);
  }
  pagePutPicture(rgba.data(), width, height);
  ++shownCount;
}

void setPacedByRefresh(bool on) { pacedByRefresh = on; }

uint64_t picturesShown() { return shownCount; }

}  // namespace web

namespace platform::backend::screen {

bool open() { return true; }
void close() {}

void show(const uint16_t* pixels, int pitch, const uint64_t*, bool waitForRefresh) {
  web::showPicture(pixels, pitch);
  if (waitForRefresh && pacedByRefresh) web::yieldToPage();
}

bool inForeground() { return web::windowForeground(); }

}  // namespace platform::backend::screen
