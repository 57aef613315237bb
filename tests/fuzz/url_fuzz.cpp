// The launcher's Internet shortcut reader and its check of a web address, on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "launcher/shell_open.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = launcher::parseInternetShortcut(text);
  if (url && !launcher::isWebAddress(*url)) __builtin_trap();
  launcher::isWebAddress(text);
  return 0;
}
