// MIDI music. Until the synthesizer exists a segment "plays" for a fixed pass length.
#include "audio/midi.h"

#include <string>

#include "platform/clock.h"
#include "platform/trace.h"

bool midiAvailable = true;
static std::string currentSegment;
static uint32_t segmentEndTime;
static bool playing;
static constexpr uint32_t placeholderPassLength = 120000;

int initMidi(int) { return 0; }

void stopMidi() {
  if (!midiAvailable) return;
  if (playing) platform::traceEvent("midi stop");
  playing = false;
}

void loadMidi(const char* path) {
  if (!midiAvailable) return;
  stopMidi();
  currentSegment = path;
}

void playMidi(const char* path, int) {
  if (!midiAvailable) return;
  stopMidi();
  loadMidi(path);
  platform::traceEvent("midi " + currentSegment);
  playing = true;
  segmentEndTime = platform::tickCount() + placeholderPassLength;
}

bool midiStillPlaying() {
  if (!midiAvailable || currentSegment.empty()) return true;
  return static_cast<int32_t>(platform::tickCount() - segmentEndTime) < 0;
}
