#include "records/report.h"

#include <cstdio>

#include "platform/dialog.h"

void showFailureBox(const char* text) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  platform::messageBox(true, buffer, "");
}

void showErrorBox(const char* text) { platform::messageBox(false, text, ""); }
