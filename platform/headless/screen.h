// The headless screen: what the game last put on screen, kept for screenshots.
#pragma once
#include "platform/common/surface.h"

namespace headless {

// The last picture shown (800 x 600); black until the first one.
const platform::Surface& shownPicture();
// Pictures shown so far.
long long shownPictureCount();

}  // namespace headless
