// The standard MIDI file reader on any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/common/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto info = platform::readMidiFile({data, size});
  if (info) {
    for (const platform::MidiPreset& p : info->presets)
      if (p.program < 0 || p.program > 127 || p.bank < 0) __builtin_trap();
  }
  return 0;
}
