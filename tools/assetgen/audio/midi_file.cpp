/*
 * Turns musical calls into MIDI bytes in two stages. The SmfTrack methods check their numbers,
 * build the complete message and pass it to add, which stores it with an absolute tick and a rank.
 * encodeSmf then sorts a copy of each track's events and turns absolute ticks into deltas, so
 * callers may add events in any time order. Values that fail a range check throw std::logic_error.
 */
#include "audio/midi_file.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace assetgen::audio {

namespace {
// Seven bits per byte, high group first, with the top bit set on all but the last byte: 480
// becomes 0x83 0x60. The do loop makes zero come out as one byte.
void putVarLen(Bytes& b, std::uint32_t v) {
  std::uint8_t tmp[5];
  int n = 0;
  do {
    tmp[n++] = std::uint8_t(v & 0x7f);
    v >>= 7;
  } while (v);
  while (n--) b.push_back(std::uint8_t(tmp[n] | (n ? 0x80 : 0)));
}

// Checks before narrowing; a data byte of 128 or more would be read as a status byte.
std::uint8_t checked(int v, int lo, int hi, const char* what) {
  if (v < lo || v > hi) throw std::logic_error(std::string("MIDI ") + what + " out of range: " + std::to_string(v));
  return std::uint8_t(v);
}
}  // namespace

void SmfTrack::add(Tick at, int rank, Bytes data) {
  if (at < 0) throw std::logic_error("MIDI event before the start of the song");
  events_.push_back({at, rank, events_.size(), std::move(data)});
}

void SmfTrack::meta(Tick at, int type, const std::string& body) {
  Bytes b = {0xff, std::uint8_t(type)};
  putVarLen(b, std::uint32_t(body.size()));
  putText(b, body);
  add(at, 0, std::move(b));
}

void SmfTrack::tempo(Tick at, double bpm) {
  // Microseconds per quarter note, stored in three bytes: 126 bpm gives 476190, or 07 44 1E.
  const std::uint32_t us = std::uint32_t(std::lround(60'000'000.0 / bpm));
  add(at, 0, {0xff, 0x51, 0x03, std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)});
}

void SmfTrack::timeSignature(Tick at, int numerator, int denominator) {
  int log2 = 0;
  while ((1 << log2) < denominator) ++log2;
  // Also stops a denominator of 0 before the division below.
  if ((1 << log2) != denominator) throw std::logic_error("time signature denominator is not a power of two");
  // Metronome clicks are counted in 24ths of a quarter note: 4/4 gives 24, while 6/8 gives 12 * 3
  // = 36, a dotted quarter.
  const int clocks = 24 * 4 / denominator;
  add(at, 0,
      {0xff, 0x58, 0x04, checked(numerator, 1, 32, "numerator"), std::uint8_t(log2),
       std::uint8_t(denominator == 8 && numerator % 3 == 0 ? clocks * 3 : clocks), 8});
}

void SmfTrack::keySignature(Tick at, int sharps, bool minor) {
  // The shift by 7 lets the unsigned check handle flats: -4 is checked as 3, then stored as 0xFC.
  add(at, 0, {0xff, 0x59, 0x02, std::uint8_t(std::int8_t(checked(sharps + 7, 0, 14, "key") - 7)), std::uint8_t(minor)});
}

void SmfTrack::program(Tick at, int channel, int program) {
  add(at, 0, {std::uint8_t(0xC0 | checked(channel, 0, 15, "channel")), checked(program, 0, 127, "program")});
}

void SmfTrack::controller(Tick at, int channel, int number, int value) {
  // Volume, pan, reverb and chorus sends rank as setup; other controllers wait until the note-offs
  // of the same tick are out.
  add(at, number == 7 || number == 10 || number == 91 || number == 93 ? 0 : 2,
      {std::uint8_t(0xB0 | checked(channel, 0, 15, "channel")), checked(number, 0, 127, "controller"),
       checked(value, 0, 127, "controller value")});
}

void SmfTrack::noteOn(Tick at, int channel, int pitch, int velocity) {
  // Velocity starts at 1 because a note-on with velocity 0 means note-off.
  add(at, 3,
      {std::uint8_t(0x90 | checked(channel, 0, 15, "channel")), checked(pitch, 0, 127, "pitch"),
       checked(velocity, 1, 127, "velocity")});
}

void SmfTrack::noteOff(Tick at, int channel, int pitch) {
  add(at, 1, {std::uint8_t(0x80 | checked(channel, 0, 15, "channel")), checked(pitch, 0, 127, "pitch"), 64});
}

Tick SmfTrack::lastTick() const {
  Tick last = 0;
  for (const Event& e : events_) last = std::max(last, e.at);
  return last;
}

Bytes encodeSmf(const std::vector<SmfTrack>& tracks, int ppq, Tick endTick) {
  Bytes out;
  putText(out, "MThd");
  putBe32(out, 6);
  putBe16(out, 1);
  putBe16(out, std::uint32_t(tracks.size()));
  putBe16(out, std::uint32_t(ppq));
  for (const SmfTrack& track : tracks) {
    std::vector<SmfTrack::Event> events = track.events_;
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
      if (a.at != b.at) return a.at < b.at;
      if (a.rank != b.rank) return a.rank < b.rank;
      return a.seq < b.seq;
    });
    Bytes body;
    Tick now = 0;
    for (const auto& e : events) {
      // Must precede the final delta, which would wrap if now had passed endTick.
      if (e.at > endTick) throw std::logic_error("MIDI event after the end of the song");
      putVarLen(body, std::uint32_t(e.at - now));
      body.insert(body.end(), e.data.begin(), e.data.end());
      now = e.at;
    }
    putVarLen(body, std::uint32_t(endTick - now));
    body.insert(body.end(), {0xff, 0x2f, 0x00});
    putText(out, "MTrk");
    putBe32(out, std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

}  // namespace assetgen::audio
