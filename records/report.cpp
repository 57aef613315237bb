/*
 * Puts failure texts into message boxes, where the first argument true means owned by the game
 * window.
 */
#include "records/report.h"

#include <cstdio>
#include <cstring>

#include "platform/dialog.h"

void showFailureBox(const char* text) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  platform::messageBox(true, buffer, "");
}

void showErrorBox(const char* text) { platform::messageBox(false, text, ""); }

// strerror turns the errno value into words; a text beyond 511 bytes is cut.
void showUnsavedBox(const char* what, const char* file, int error, const char* after) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%s could not be saved to %s: %s. %s", what, file, std::strerror(error), after);
  platform::messageBox(true, buffer, "Quorix");
}
