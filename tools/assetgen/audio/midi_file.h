// Standard MIDI File writer (format 1). Each track collects timed events; the
// encoder sorts them (setup before note-offs before note-ons at the same tick,
// otherwise in the order added), writes delta times as variable-length numbers
// and closes every track with an end-of-track event at the song's end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/bytes.h"

namespace assetgen::audio {

using Tick = std::int64_t;

class SmfTrack {
 public:
  void name(const std::string& text) { meta(0, 0x03, text); }
  void text(Tick at, const std::string& text) { meta(at, 0x01, text); }
  void tempo(Tick at, double bpm);
  void timeSignature(Tick at, int numerator, int denominator);
  void keySignature(Tick at, int sharps, bool minor);
  void program(Tick at, int channel, int program);
  void controller(Tick at, int channel, int number, int value);
  void noteOn(Tick at, int channel, int pitch, int velocity);
  void noteOff(Tick at, int channel, int pitch);
  Tick lastTick() const;

 private:
  friend Bytes encodeSmf(const std::vector<SmfTrack>&, int, Tick);
  struct Event {
    Tick at;
    int rank;  // 0 meta and setup, 1 note-off, 2 controller, 3 note-on
    std::size_t seq;
    Bytes data;
  };
  void meta(Tick at, int type, const std::string& body);
  void add(Tick at, int rank, Bytes data);
  std::vector<Event> events_;
};

// Throws std::logic_error when an event lies after endTick.
Bytes encodeSmf(const std::vector<SmfTrack>& tracks, int ppq, Tick endTick);

}  // namespace assetgen::audio
