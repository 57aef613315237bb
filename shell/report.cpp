#include "shell/report.h"

#include "platform/display.h"
#include "platform/window.h"
#include "render/assets.h"

bool directDraw = false;

int reportInitFailure(int code, const char* text) {
  showFailureBox(text);
  return endFailedStartup(code);
}

int endFailedStartup(int code) {
  releaseDirectDraw();
  platform::destroyWindow();
  return code;
}

void releaseDirectDraw() {
  // Makes a second call harmless, as when the window's Destroy message follows a failed start-up.
  if (!directDraw) return;
  releaseSurfaces();
  platform::releaseDisplay();
  directDraw = false;
}
