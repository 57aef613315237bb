// The synthesizer: its songs are known by their files' bytes, its music time is stored as the
// change of its difference from the tick counter.
#include "platform/journal/layer.h"

#include <cstdint>

#include "platform/journal/backend.h"
#include "platform/midi.h"

namespace platform {

using namespace seam;
using namespace seam::layer;

bool openMidiPerformance() {
  if (passing()) return backend::openMidiPerformance();
  if (recording()) {
    const bool r = backend::openMidiPerformance();
    putBool(Call::MidiOpen, r);
    return r;
  }
  const bool r = takeBool(Call::MidiOpen);
  if (r && run.options.sound) backend::openMidiPerformance();
  return r;
}

MidiSong* loadMidiSong(const char* path) {
  MidiSong* song = backend::loadMidiSong(path);
  if (passing()) return song;
  const auto [readable, print] = fileFingerprint(path);
  const bool ok = song != nullptr && readable;
  if (recording())
    putDataFile(Call::LoadMidi, ok, print.first, print.second);
  else
    checkDataFile(Call::LoadMidi, path, ok, print.first, print.second);
  return song;
}

void playMidiSong(MidiSong* song, int repeats) {
  Aside inside;
  backend::playMidiSong(song, repeats);
}

void stopMidiPerformance() {
  Aside inside;
  backend::stopMidiPerformance();
}

bool midiPerformancePlaying() {
  return boolAnswer(Call::MidiPlaying, [] {
    Aside inside;
    return backend::midiPerformancePlaying();
  });
}

int32_t midiMusicTime() {
  if (passing()) return backend::midiMusicTime();
  // Music time runs with the tick counter: stored as the change of their difference.
  if (recording()) {
    const int32_t t = backend::midiMusicTime();
    const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(t) - run.tick);
    putInt(Call::MidiTime, int64_t{offset} - run.musicOffset);
    run.musicOffset = offset;
    return t;
  }
  run.musicOffset = static_cast<int32_t>(run.musicOffset + takeInt(Call::MidiTime));
  return static_cast<int32_t>(run.tick + static_cast<uint32_t>(run.musicOffset));
}

}  // namespace platform
