// The picture on screen, as the headless screen last showed it, written as PNG.
#include "shot.h"

#include "platform/common/png.h"
#include "platform/headless/screen.h"

bool writeScreenshot(const std::string& path, std::string& reason) {
  const platform::Surface& picture = headless::shownPicture();
  if (!platform::writePng(path, picture.width(), picture.height(), platform::surfaceToRgb(picture), &reason)) {
    if (reason.empty()) reason = "cannot write " + path;
    return false;
  }
  return true;
}
