// The converter for a build without libjpeg (the replay on another processor): it converts
// nothing, so a replay there loads the start-up pictures the game folder already holds.
#include "tools/conv/convert.h"

namespace conv {

bool convert(const std::uint8_t* /*jpeg*/, std::size_t /*size*/, int /*fd*/, const char* /*inputName*/,
             std::string& error) {
  error = "this build converts no JPEG";
  return false;
}

bool convert(const std::uint8_t* /*jpeg*/, std::size_t /*size*/, std::vector<std::uint8_t>& bitmap,
             const char* /*inputName*/, std::string& error) {
  bitmap.clear();
  error = "this build converts no JPEG";
  return false;
}

}  // namespace conv
