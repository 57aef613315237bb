// MIDI music: one current segment on the MIDI performance. Only the first pass of a segment
// counts as playing; the repeats keep it sounding while the music selection does not move on.
// Times are the performance's music time in milliseconds, compared as wrapping differences.
#include "audio/midi.h"

#include <cstdint>
#include <string>

#include "platform/midi.h"
#include "platform/trace.h"

bool midiAvailable = true;
static platform::MidiSong* currentSegment;
static int32_t segmentEndTime;

static constexpr int kMidiSetupFailed = static_cast<int>(0x80004005u);

int initMidi(int) { return platform::openMidiPerformance() ? 0 : kMidiSetupFailed; }

// The loader keeps every file it has read; asking again for one costs nothing.
static platform::MidiSong* loadMidiFile(const char* path) { return platform::loadMidiSong(path); }

void stopMidi() {
  if (!midiAvailable) return;
  const bool wasPlaying = platform::midiPerformancePlaying();
  platform::stopMidiPerformance();
  if (wasPlaying) platform::traceEvent("midi stop");
}

void loadMidi(const char* path) {
  if (!midiAvailable) return;
  stopMidi();
  currentSegment = loadMidiFile(path);
}

void playMidi(const char* path, int repeats) {
  if (!midiAvailable) return;
  stopMidi();
  loadMidi(path);
  if (!currentSegment) return;
  platform::playMidiSong(currentSegment, repeats);
  segmentEndTime = static_cast<int32_t>(static_cast<uint32_t>(platform::midiSongLength(currentSegment)) +
                                        static_cast<uint32_t>(platform::midiMusicTime()));
  platform::traceEvent(std::string("midi ") + path);
}

// Without a performance or a segment there is nothing to end: report it as still playing, so the
// music selection does not step through the tracks on every tick.
bool midiStillPlaying() {
  if (!midiAvailable || !currentSegment) return true;
  const uint32_t now = static_cast<uint32_t>(platform::midiMusicTime());
  return static_cast<int32_t>(now - static_cast<uint32_t>(segmentEndTime)) < 0;
}

void resetMidi() {
  midiAvailable = true;
  currentSegment = nullptr;
  segmentEndTime = 0;
}
