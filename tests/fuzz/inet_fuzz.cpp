// inet's checks on what it reads: its settings file, the address it names and a downloaded table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "inet/update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto settings = inet::parseSettings(text, "inet.ini", error);
  if (settings && !settings->url.empty()) inet::isAllowedAddress(settings->url, error);
  inet::isAllowedAddress(std::string(text.substr(0, text.find('\0'))), error);
  inet::isTableFile({data, size});
  return 0;
}
