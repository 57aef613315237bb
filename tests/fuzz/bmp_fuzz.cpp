// The bitmap decoder on any bytes, and the copy of what it accepts into a surface.
#include <cstddef>
#include <cstdint>

#include "platform/common/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::BmpResult r = platform::decodeBmp({data, size});
  if (r.ok() && (r.image.width <= 0 || r.image.height <= 0 ||
                 r.image.rgb.size() != size_t(r.image.width) * size_t(r.image.height) * 3))
    __builtin_trap();
  return 0;
}
