// The event stream of a journal: every answer the platform gave the core, in the order asked,
// one event each. An event is a kind byte and its values; numbers are LEB128 varints (signed
// ones zigzagged), clocks are stored as the change since the last value of the same clock, so
// a frame of ordinary play costs a dozen bytes before compression. docs/journal.md describes it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace seam {

enum class Kind : uint8_t {
  Tick = 1,         // tickCount: change since the last tick (u32, wrapping)
  LocalTime,        // localTime: change of (local ms - tick) since the last one; the fields follow it
  LocalTimeFields,  // localTime that is no calendar time: the seven fields as they came
  CurrentTime,      // currentTimeSeconds: the value
  Peek,             // peekMessage: 0 / 1
  Message,          // getMessage: type, value, position
  Wait,             // waitMessage returned
  Sent,             // the platform called the window procedure: type, value, position
  CallEnd,          // showWindow / destroyWindow returned (after the messages it sent)
  Lost,             // the display surfaces were lost (the game went to the background)
  Cursor,           // getCursorPos: x, y
  CursorSame,       // getCursorPos: where it was last time
  KeyState,         // readKeyboardState succeeded: count, then (index, value) of changed bytes
  KeyStateFail,     // readKeyboardState failed
  Bool,             // a yes/no answer: call id, 0/1
  Int,              // a number answer: call id, value
  Display,          // flip / restore / restoreSurface result: call id, result
  Trace,            // a trace line's tick: change since the last tick (signed)
  Box,              // a message box was shown and answered; its tick as for Trace
  FileBytes,        // readFileStart: 0 (nothing) or 1, length, bytes
  DataFile,         // a data file loaded: call id, 0 (failed) or 1, size, hash
  End,              // the run ended (the journal was closed): the tick then, as for Trace
  Count
};

// Answers that are a plain yes/no or number, told apart by the call that asked.
enum class Call : uint8_t {
  CreateWindow = 1,
  WindowExists,
  CreateKeyboard,
  ClaimKeyboard,
  ScreenWidth,
  ScreenHeight,
  ScreenOpen,
  ScreenForeground,
  CanOpen,
  Overwrite,
  RunCommand,
  SoundOpen,
  MidiOpen,
  MidiPlaying,
  MidiTime,
  Flip,
  RestorePrimary,
  RestoreSurface,
  LoadBitmap,
  ReadSound,
  LoadMidi,
  CdInit,
  CdTracks,
  CdPlay,
  CdIsPlaying,
  CdPause,
  CdResume,
  CdStop,
  CdClose,
  MidiUnload,
  Update,
  DisplayStep,
  WriteError,
  Count
};

// The name of a call or an event kind as messages show it ("tickCount", "getMessage").
const char* callName(Call call);
const char* kindName(Kind kind);

class Encoder {
 public:
  std::vector<uint8_t> bytes;
  void kind(Kind k) { bytes.push_back(static_cast<uint8_t>(k)); }
  void byte(uint8_t b) { bytes.push_back(b); }
  void u64(uint64_t v) {
    while (v >= 0x80) {
      bytes.push_back(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    bytes.push_back(static_cast<uint8_t>(v));
  }
  void i64(int64_t v) { u64((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  void raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
};

// Reads the stream; a read past the end or a varint too long sets bad and gives 0.
class Decoder {
 public:
  Decoder() = default;
  Decoder(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool atEnd() const { return p_ >= end_; }
  bool bad() const { return bad_; }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  int peekByte() const { return p_ < end_ ? *p_ : -1; }
  uint8_t byte() {
    if (p_ >= end_) {
      bad_ = true;
      return 0;
    }
    return *p_++;
  }
  uint64_t u64() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = byte();
      if (bad_) return 0;
      v |= uint64_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) return v;
    }
    bad_ = true;
    return 0;
  }
  int64_t i64() {
    const uint64_t v = u64();
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
  }
  const uint8_t* raw(size_t size) {
    if (size > left()) {
      bad_ = true;
      p_ = end_;
      return nullptr;
    }
    const uint8_t* at = p_;
    p_ += size;
    return at;
  }

 private:
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool bad_ = false;
};

// A data file's fingerprint: its size and a 64-bit hash of its bytes.
uint64_t hashBytes(const uint8_t* data, size_t size);

}  // namespace seam
