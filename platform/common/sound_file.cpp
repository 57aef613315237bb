// Reading a sound file, apart from the mixer, so that a backend whose files arrive late (the
// browser's) can read them its own way.
#include "platform/common/mixer.h"
#include "platform/journal/backend.h"

namespace platform {

bool backend::readSoundFile(const char* path, std::vector<uint8_t>& bytes) {
  auto file = readWholeFile(path, kMaxSoundFileBytes);
  if (!file) return false;
  bytes = std::move(*file);
  return true;
}

}  // namespace platform
