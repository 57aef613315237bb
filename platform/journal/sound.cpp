// The sound output and the sound files: an output that opened is opened here too in a playback
// with sound on; a sound file is known by its bytes.
#include "platform/journal/layer.h"

#include <vector>

#include "platform/journal/backend.h"
#include "platform/sound.h"

namespace platform {

using namespace seam;
using namespace seam::layer;

bool openSoundOutput() {
  if (passing()) return backend::openSoundOutput();
  if (recording()) {
    const bool r = backend::openSoundOutput();
    putBool(Call::SoundOpen, r);
    return r;
  }
  const bool r = takeBool(Call::SoundOpen);
  if (r && run.options.sound) backend::openSoundOutput();
  return r;
}

void closeSoundOutput() {
  Aside inside;
  backend::closeSoundOutput();
}

bool readSoundFile(const char* path, std::vector<uint8_t>& bytes) {
  const bool ok = backend::readSoundFile(path, bytes);
  if (passing()) return ok;
  const uint64_t size = ok ? bytes.size() : 0, hash = ok ? hashBytes(bytes.data(), bytes.size()) : 0;
  if (recording())
    putDataFile(Call::ReadSound, ok, size, hash);
  else
    checkDataFile(Call::ReadSound, path, ok, size, hash);
  return ok;
}

}  // namespace platform
