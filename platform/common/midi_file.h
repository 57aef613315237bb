// Reading standard MIDI files for the music: whether the synthesizer can play one, how long one
// pass lasts, and which instruments it selects. Plain bytes in, no synthesizer involved.
#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

inline constexpr int kMidiDrumBank = 128;  // the bank of the drum kits
inline constexpr int kMidiDrumChannel = 9;

// An instrument as a program change selects it: melodic bank and program, or the drum kit.
struct MidiPreset {
  int bank = 0;  // 128 for the drum kit
  int program = 0;
  auto operator<=>(const MidiPreset&) const = default;
};

struct MidiFileInfo {
  uint32_t lengthMs = 0;  // one pass, up to the last end of track
  // Every instrument it plays, sorted: those its program changes select, and the starting
  // instrument of each channel in startingProgramChannels.
  std::vector<MidiPreset> presets;
  uint16_t startingProgramChannels = 0;  // bit n: channel n sounds a note before any program change
};

// Reads a standard MIDI file (format 0, 1 or 2, ticks per quarter note). Refuses, with nullopt,
// anything damaged (a chunk or event running past its end, a bad variable-length number, a data
// byte without running status, a meta event of the wrong size) and what the synthesizer cannot
// play (SMPTE time, a zero division, more than 128 tracks). Nothing outside `file` is read.
std::optional<MidiFileInfo> readMidiFile(std::span<const uint8_t> file);

}  // namespace platform
