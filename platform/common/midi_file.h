// Reading standard MIDI files for the music: whether the synthesizer can play one, how long one
// pass lasts, and which instruments it selects. Plain bytes in, no synthesizer involved.
#pragma once
#include <array>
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

// A note as the synthesizer picks the samples that sound it: key << 7 | velocity.
inline constexpr uint16_t midiNote(int key, int velocity) { return static_cast<uint16_t>((key << 7) | velocity); }

// What one channel may play over any number of passes: every instrument it may hold and every note
// it sounds. Which instrument sounds which note is left open, since that depends on the order in
// which the player takes events of different tracks at nearly the same time, and on what the last
// pass left selected when the song repeats.
struct MidiChannelUse {
  std::vector<MidiPreset> presets;  // sorted
  std::vector<uint16_t> notes;      // midiNote of each note-on that sounds, sorted, each once
};

struct MidiFileInfo {
  uint32_t lengthMs = 0;  // one pass, up to the last end of track
  // Every instrument a channel may hold, sorted: each program it selects in each bank it selects
  // (a bank select waits for the next program change, possibly in the next pass), and the starting
  // instrument of each channel in startingProgramChannels.
  std::vector<MidiPreset> presets;
  uint16_t startingProgramChannels = 0;  // bit n: channel n sounds a note before any program change
  std::array<MidiChannelUse, 16> channels;
  // System exclusive messages can reset the channels, retune keys or make any channel a drum
  // channel: then any instrument may sound any note, and the drum kits may sound on every channel.
  bool systemExclusive = false;
};

// Reads a standard MIDI file (format 0, 1 or 2, ticks per quarter note). Refuses, with nullopt,
// anything damaged (a chunk or event running past its end, a bad variable-length number, a data
// byte without running status, a meta event of the wrong size) and what the synthesizer cannot
// play (SMPTE time, a zero division, more than 128 tracks). Nothing outside `file` is read.
std::optional<MidiFileInfo> readMidiFile(std::span<const uint8_t> file);

}  // namespace platform
