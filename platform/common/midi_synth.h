// The synthesizer behind the MIDI performance, shared by both backends: FluidSynth with a General
// MIDI soundfont whose samples load on demand, the loader's cache of standard MIDI files, and our
// own reading of each file. The file is checked whole before the synthesizer sees it (a damaged
// file is refused here, so the synthesizer never meets one), its one-pass length comes from its
// tempo map, and the instruments it selects are loaded on the game thread when it starts, so the
// audio thread never waits for the disk.
//
// Timing: songs play through FluidSynth's player on its "sample" clock, which advances only as
// audio is rendered; music time is therefore the audio the output has pulled. The audio thread
// renders under a lock it only tries to take: while the game thread holds it (starting a song,
// loading instruments) the mix carries the effects alone and the music clock waits.
#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// An instrument as a program change selects it: melodic bank and program, or the drum kit.
struct MidiPreset {
  int bank = 0;  // 128 for the drum kit
  int program = 0;
  auto operator<=>(const MidiPreset&) const = default;
};

struct MidiFileInfo {
  uint32_t lengthMs = 0;            // one pass, up to the last end of track
  std::vector<MidiPreset> presets;  // every instrument its program changes select, sorted
};

// Reads a standard MIDI file (format 0, 1 or 2, ticks per quarter note). Refuses, with nullopt,
// anything damaged (a chunk or event running past its end, a bad variable-length number, a data
// byte without running status, a meta event of the wrong size) and what the synthesizer cannot
// play (SMPTE time, a zero division, more than 128 tracks). Nothing outside `file` is read.
std::optional<MidiFileInfo> readMidiFile(std::span<const uint8_t> file);

struct MidiSong {
  std::vector<uint8_t> bytes;
  MidiFileInfo info;
};

// Doubles the rate of interleaved stereo for the synthesizer, which renders at half the output
// rate: every input sample is kept and a windowed-sinc half-band filter supplies the one between.
// The output lags the input by kHalfTaps input frames; blocks of any size join seamlessly.
class Upsampler {
 public:
  static constexpr int kHalfTaps = 6;
  static constexpr int kMaxIn = 1024;  // frames per run

  Upsampler();
  void reset();
  // in: `frames` stereo frames; out: 2 * frames stereo frames.
  void run(const float* in, int frames, float* out);

 private:
  double coefficient_[kHalfTaps];
  float history_[2 * 2 * kHalfTaps];
};

namespace synth {

// Where the General MIDI soundfont is looked for when QUORIX_SOUNDFONT names none.
inline constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";

// Creates the synthesizer with the soundfont and makes it the mixer's music source. With
// `rendering` false no output will pull audio: songs then only keep time, and no instrument is
// loaded. False when the synthesizer or the soundfont cannot be had.
bool open(bool rendering);
// Frames of music rendered so far: the music clock of an output that pulls audio.
uint64_t renderedFrames();

}  // namespace synth

}  // namespace platform
