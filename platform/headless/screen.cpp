// The headless screen: it keeps the last picture shown instead of showing it, and lends the
// shared display the scripted driver's hooks: set-up steps that fail on request, and a frame's
// virtual time charged at each flip.
#include "platform/headless/screen.h"

#include <algorithm>

#include "platform/common/display_hooks.h"
#include "platform/common/screen.h"
#include "platform/display.h"
#include "platform/headless/headless.h"
#include "platform/journal/backend.h"

namespace {

platform::Surface& picture() {
  static platform::Surface shown(platform::screen::width, platform::screen::height);
  return shown;
}

long long shownCount = 0;
// The row signatures of the picture kept, when the drawing told them: rows that kept theirs are
// not copied again.
uint64_t shownSignatures[platform::screen::height] = {};
bool shownSignaturesKnown = false;

bool stepFails(const char* step) { return headless::stepFails(step); }

// The hooks are in place before anything runs: this file is linked whenever the display is.
[[maybe_unused]] const bool hooksInstalled = [] {
  platform::setDisplayHooks({stepFails, headless::framePresented});
  return true;
}();

}  // namespace

namespace headless {

const platform::Surface& shownPicture() { return picture(); }
long long shownPictureCount() { return shownCount; }

}  // namespace headless

namespace platform::backend::screen {

using platform::screen::height;
using platform::screen::width;

bool open() { return true; }
void close() {}

void show(const uint16_t* pixels, int pitch, const uint64_t* rowSignatures, bool) {
  Surface& shown = picture();
  for (int y = 0; y < height; ++y) {
    if (rowSignatures && shownSignaturesKnown && rowSignatures[y] == shownSignatures[y]) continue;
    std::copy_n(pixels + static_cast<long>(y) * pitch, width, shown.row(y));
    shown.touchRows(y, y + 1);
  }
  shownSignaturesKnown = rowSignatures != nullptr;
  if (rowSignatures) std::copy_n(rowSignatures, height, shownSignatures);
  ++shownCount;
}

bool inForeground() { return headless::inForeground(); }

}  // namespace platform::backend::screen
