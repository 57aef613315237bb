// Reading standard MIDI files: checked whole, timed by their tempo map, their instruments listed.
#include "platform/common/midi_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

namespace platform {

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 beats a minute
constexpr uint16_t kMaxTracks = 128;        // the most the synthesizer's player takes

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Events of every track that bear on timing or instruments, in file order within each track.
struct TempoChange {
  uint64_t tick;
  uint32_t usPerQuarter;
};
struct ProgramEvent {
  uint64_t tick;
  uint8_t channel;
  bool bankSelect;  // controller 0; otherwise a program change
  uint8_t value;
};
// The earliest sounding note of each channel (UINT64_MAX: none), every note each sounds, and
// whether any system exclusive message was met.
struct Notes {
  uint64_t tick[16];
  std::vector<uint16_t> played[16];
  bool systemExclusive = false;
  Notes() { std::fill(std::begin(tick), std::end(tick), UINT64_MAX); }
};

// Reads one track chunk's events from `p` to `end`. False when the track is damaged.
bool readTrack(const uint8_t* p, const uint8_t* end, uint64_t& trackTicks, std::vector<TempoChange>& tempos,
               std::vector<ProgramEvent>& programs, Notes& notes) {
  uint64_t tick = 0;
  int running = -1;  // channel status for running status; meta and system exclusive cancel it
  auto readVarLen = [&](uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (p >= end) return false;
      const uint8_t b = *p++;
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;  // longer than four bytes
  };
  while (p < end) {
    uint32_t delta;
    if (!readVarLen(delta)) return false;
    tick += delta;
    if (p >= end) return false;
    int status = *p;
    if (status & 0x80) {
      ++p;
    } else {
      if (running < 0) return false;
      status = running;
    }
    if (status == 0xFF) {
      running = -1;
      if (p >= end) return false;
      const uint8_t type = *p++;
      uint32_t length;
      if (!readVarLen(length) || length > static_cast<size_t>(end - p)) return false;
      const uint8_t* body = p;
      p += length;
      switch (type) {
        case 0x2F:  // end of track: what follows in the chunk is not played
          if (length != 0) return false;
          trackTicks = tick;
          return true;
        case 0x51: {
          if (length != 3) return false;
          const uint32_t tempo = (uint32_t{body[0]} << 16) | (uint32_t{body[1]} << 8) | body[2];
          if (tempo == 0) return false;
          tempos.push_back({tick, tempo});
          break;
        }
        case 0x54:
          if (length != 5) return false;
          break;
        case 0x58:
          if (length != 4) return false;
          break;
        case 0x59:
          if (length != 2) return false;
          break;
        default: break;
      }
    } else if (status == 0xF0) {
      running = -1;
      notes.systemExclusive = true;
      uint32_t length;
      if (!readVarLen(length) || length > static_cast<size_t>(end - p)) return false;
      p += length;
    } else if (status > 0xF0) {
      return false;  // escapes and system messages have no place in a file the player reads
    } else {
      running = status;
      const int type = status & 0xF0;
      const int dataBytes = (type == 0xC0 || type == 0xD0) ? 1 : 2;
      if (end - p < dataBytes) return false;
      for (int i = 0; i < dataBytes; ++i)
        if (p[i] & 0x80) return false;
      const uint8_t channel = status & 0x0F;
      if (type == 0xB0 && p[0] == 0) programs.push_back({tick, channel, true, p[1]});
      if (type == 0xC0) programs.push_back({tick, channel, false, p[0]});
      if (type == 0x90 && p[1] != 0) {
        notes.tick[channel] = std::min(notes.tick[channel], tick);
        notes.played[channel].push_back(midiNote(p[0], p[1]));
      }
      p += dataBytes;
    }
  }
  trackTicks = tick;
  return true;
}

}  // namespace

std::optional<MidiFileInfo> readMidiFile(std::span<const uint8_t> file) {
  const uint8_t* const begin = file.data();
  const size_t size = file.size();
  if (size < 14 || std::memcmp(begin, "MThd", 4) != 0 || be32(begin + 4) != 6) return std::nullopt;
  const uint16_t format = be16(begin + 8);
  const uint16_t trackCount = be16(begin + 10);
  const uint16_t division = be16(begin + 12);
  if (format > 2 || trackCount > kMaxTracks || division == 0 || (division & 0x8000)) return std::nullopt;

  std::vector<TempoChange> tempos;
  std::vector<ProgramEvent> programs;
  Notes notes;
  uint64_t songTicks = 0;
  size_t pos = 14;
  for (int found = 0; found < trackCount;) {
    if (size - pos < 8) return std::nullopt;
    const uint8_t* id = begin + pos;
    for (int i = 0; i < 4; ++i)
      if (id[i] & 0x80) return std::nullopt;
    const uint32_t length = be32(id + 4);
    if (length > size - pos - 8) return std::nullopt;
    const uint8_t* body = id + 8;
    if (std::memcmp(id, "MTrk", 4) == 0) {
      uint64_t trackTicks = 0;
      if (!readTrack(body, body + length, trackTicks, tempos, programs, notes)) return std::nullopt;
      songTicks = std::max(songTicks, trackTicks);
      ++found;
    }
    pos += 8 + size_t{length};
  }

  // One pass lasts until the last track ends; tempo changes from any track apply to all, in time
  // order (a stable sort keeps the file's order for changes at the same tick).
  std::stable_sort(tempos.begin(), tempos.end(), [](auto& a, auto& b) { return a.tick < b.tick; });
  unsigned __int128 tickMicroseconds = 0;  // sum of ticks x microseconds per quarter note
  uint64_t at = 0;
  uint32_t tempo = kDefaultTempo;
  for (const TempoChange& t : tempos) {
    if (t.tick >= songTicks) break;
    tickMicroseconds += static_cast<unsigned __int128>(t.tick - at) * tempo;
    at = t.tick;
    tempo = t.usPerQuarter;
  }
  tickMicroseconds += static_cast<unsigned __int128>(songTicks - at) * tempo;
  const unsigned __int128 perMs = static_cast<unsigned __int128>(division) * 1000;
  const unsigned __int128 ms = (tickMicroseconds + perMs / 2) / perMs;

  MidiFileInfo info;
  info.lengthMs = ms > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(ms);

  // Instruments as the synthesizer will pick them: bank select (controller 0) takes effect at the
  // next program change, except on the drum channel, which always uses the drum bank. A bank
  // selected late in one pass may meet a program change early in the next, and the player takes
  // the events of different tracks a block of audio at a time, track by track, so every program a
  // channel selects counts in every bank it selects.
  int bankMask[16][4] = {};  // bit b of the 128: bank b selected on the channel (bank 0 at the start)
  std::vector<uint8_t> programsOf[16];
  for (int channel = 0; channel < 16; ++channel) bankMask[channel][0] = 1;
  for (const ProgramEvent& e : programs) {
    if (e.bankSelect)
      bankMask[e.channel][e.value / 32] |= 1 << (e.value % 32);
    else
      programsOf[e.channel].push_back(e.value);
  }
  info.systemExclusive = notes.systemExclusive;
  for (int channel = 0; channel < 16; ++channel) {
    MidiChannelUse& use = info.channels[channel];
    std::vector<uint8_t>& chosen = programsOf[channel];
    uint64_t firstProgram = UINT64_MAX;
    for (const ProgramEvent& e : programs)
      if (e.channel == channel && !e.bankSelect) firstProgram = std::min(firstProgram, e.tick);
    // A channel that sounds a note before it selects an instrument plays its starting one: the
    // piano, or the standard kit on the drum channel.
    const bool starting = notes.tick[channel] < firstProgram;
    if (starting) info.startingProgramChannels |= static_cast<uint16_t>(1u << channel);
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    if (channel == kMidiDrumChannel || notes.systemExclusive) {
      for (uint8_t program : chosen) use.presets.push_back({kMidiDrumBank, program});
      if (starting || notes.systemExclusive) use.presets.push_back({kMidiDrumBank, 0});
    }
    if (channel != kMidiDrumChannel || notes.systemExclusive) {
      for (int bank = 0; bank < 128; ++bank)
        if (bankMask[channel][bank / 32] & (1 << (bank % 32)))
          for (uint8_t program : chosen) use.presets.push_back({bank, program});
      if (starting || notes.systemExclusive) use.presets.push_back({0, 0});
    }
    std::sort(use.presets.begin(), use.presets.end());
    use.presets.erase(std::unique(use.presets.begin(), use.presets.end()), use.presets.end());
    use.notes = std::move(notes.played[channel]);
    std::sort(use.notes.begin(), use.notes.end());
    use.notes.erase(std::unique(use.notes.begin(), use.notes.end()), use.notes.end());
    info.presets.insert(info.presets.end(), use.presets.begin(), use.presets.end());
  }
  std::sort(info.presets.begin(), info.presets.end());
  info.presets.erase(std::unique(info.presets.begin(), info.presets.end()), info.presets.end());
  return info;
}

}  // namespace platform
