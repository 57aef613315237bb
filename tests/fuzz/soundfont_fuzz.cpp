// The soundfont reader on any bytes, and the cut-down soundfont it makes from what it takes: for a
// few notes of every preset and for every note, the cut-down one must read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/common/soundfont.h"

namespace sf = platform::soundfont;

namespace {

std::unique_ptr<sf::Soundfont> readBytes(const uint8_t* data, size_t size) {
  std::string error;
  return sf::Soundfont::read(
      [data, size](uint64_t at, void* out, size_t n) {
        if (at > size || n > size - at) return false;
        std::memcpy(out, data + at, n);
        return true;
      },
      size, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto font = readBytes(data, size);
  if (!font) return 0;
  platform::MidiFileInfo song;
  for (int program = 0; program < 128; program += 7) song.channels[0].presets.push_back({0, program});
  song.channels[9].presets.push_back({platform::kMidiDrumBank, 0});
  song.channels[0].notes = {platform::midiNote(30, 20), platform::midiNote(60, 100), platform::midiNote(100, 127)};
  song.channels[9].notes = {platform::midiNote(36, 64)};
  for (bool every : {false, true}) {
    song.systemExclusive = every;
    const auto uses = font->uses(song);
    if (uses.empty()) return 0;  // nothing to cut down to (the synthesizer then loads nothing)
    const auto image = font->cutDown(uses);
    const std::vector<uint8_t> bytes = image->bytes();
    if (bytes.size() != image->size()) __builtin_trap();
    if (!readBytes(bytes.data(), bytes.size())) __builtin_trap();
  }
  return 0;
}
