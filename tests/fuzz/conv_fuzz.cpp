// The start-up image converter on any bytes, writing its bitmap nowhere.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/conv/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (out < 0) std::abort();
  std::string error;
  conv::convert(data, size, out, "input", error);
  return 0;
}
