#include "shot.h"

bool writeScreenshot(const std::string&, std::string& reason) {
  reason = "pictures are not built yet";
  return false;
}
