/*
 * Shows failure boxes and takes down the display, with directDraw telling whether there is one to
 * release.
 */
#include "shell/report.h"

#include <cstdio>

#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/assets.h"

bool directDraw = false;

int reportInitFailure(int code, const char* text) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  platform::messageBox(true, buffer, "");
  releaseDirectDraw();
  platform::destroyWindow();
  return code;
}

void showErrorBox(const char* text) { platform::messageBox(false, text, ""); }

void releaseDirectDraw() {
  // Makes a second call harmless, as when the window's Destroy message follows a failed start-up.
  if (!directDraw) return;
  releaseSurfaces();
  platform::releaseDisplay();
  directDraw = false;
}
