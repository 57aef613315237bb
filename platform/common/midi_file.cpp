// Reading standard MIDI files: checked whole, timed by their tempo map, their instruments listed.
#include "platform/common/midi_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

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

// Sorts the values and keeps each once.
template <typename T>
void sortUnique(std::vector<T>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

// What the tracks say, all of them together.
struct SongEvents {
  std::vector<TempoChange> tempos;
  std::vector<ProgramEvent> programs;
  Notes notes;
  uint64_t ticks = 0;  // of the longest track
};

// One track chunk's events, read from `p` to `end` in named steps; each step is false when the
// track is damaged.
class TrackReader {
 public:
  TrackReader(const uint8_t* p, const uint8_t* end, SongEvents& song) : p_(p), end_(end), song_(song) {}

  // Reads the whole track; false when it is damaged. Its length in ticks goes into `ticks`.
  bool read(uint64_t& ticks) {
    while (p_ < end_) {
      uint32_t delta;
      if (!readVarLen(delta)) return false;
      tick_ += delta;
      if (p_ >= end_) return false;
      int status = *p_;
      if (status & 0x80) {
        ++p_;
      } else {
        if (running_ < 0) return false;
        status = running_;
      }
      bool ended = false;
      const bool ok = status == 0xFF   ? readMeta(ended)
                      : status == 0xF0 ? readSystemExclusive()
                      : status > 0xF0  ? false  // escapes and system messages have no place in a file the player reads
                                       : readChannelMessage(status);
      if (!ok) return false;
      if (ended) break;
    }
    ticks = tick_;
    return true;
  }

 private:
  bool readVarLen(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ >= end_) return false;
      const uint8_t b = *p_++;
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;  // longer than four bytes
  }

  // A meta event: the end of the track (what follows in the chunk is not played), a tempo, or
  // others whose sizes are fixed.
  bool readMeta(bool& ended) {
    running_ = -1;
    if (p_ >= end_) return false;
    const uint8_t type = *p_++;
    uint32_t length;
    if (!readVarLen(length) || length > static_cast<size_t>(end_ - p_)) return false;
    const uint8_t* body = p_;
    p_ += length;
    switch (type) {
      case 0x2F: ended = true; return length == 0;
      case 0x51: {
        if (length != 3) return false;
        const uint32_t tempo = (uint32_t{body[0]} << 16) | (uint32_t{body[1]} << 8) | body[2];
        if (tempo == 0) return false;
        song_.tempos.push_back({tick_, tempo});
        return true;
      }
      case 0x54: return length == 5;
      case 0x58: return length == 4;
      case 0x59: return length == 2;
      default: return true;
    }
  }

  bool readSystemExclusive() {
    running_ = -1;
    song_.notes.systemExclusive = true;
    uint32_t length;
    if (!readVarLen(length) || length > static_cast<size_t>(end_ - p_)) return false;
    p_ += length;
    return true;
  }

  // A channel message: bank selects, program changes and sounding notes are kept.
  bool readChannelMessage(int status) {
    running_ = status;
    const int type = status & 0xF0;
    const int dataBytes = (type == 0xC0 || type == 0xD0) ? 1 : 2;
    if (end_ - p_ < dataBytes) return false;
    for (int i = 0; i < dataBytes; ++i)
      if (p_[i] & 0x80) return false;
    const uint8_t channel = status & 0x0F;
    if (type == 0xB0 && p_[0] == 0) song_.programs.push_back({tick_, channel, true, p_[1]});
    if (type == 0xC0) song_.programs.push_back({tick_, channel, false, p_[0]});
    if (type == 0x90 && p_[1] != 0) {
      song_.notes.tick[channel] = std::min(song_.notes.tick[channel], tick_);
      song_.notes.played[channel].push_back(midiNote(p_[0], p_[1]));
    }
    p_ += dataBytes;
    return true;
  }

  const uint8_t* p_;
  const uint8_t* const end_;
  SongEvents& song_;
  uint64_t tick_ = 0;
  int running_ = -1;  // channel status for running status; meta and system exclusive cancel it
};

// Reads every track chunk (other chunks are passed over); false when the file is damaged.
bool readTracks(const uint8_t* begin, size_t size, uint16_t trackCount, SongEvents& song) {
  size_t pos = 14;
  for (int found = 0; found < trackCount;) {
    if (size - pos < 8) return false;
    const uint8_t* id = begin + pos;
    for (int i = 0; i < 4; ++i)
      if (id[i] & 0x80) return false;
    const uint32_t length = be32(id + 4);
    if (length > size - pos - 8) return false;
    const uint8_t* body = id + 8;
    if (std::memcmp(id, "MTrk", 4) == 0) {
      uint64_t trackTicks = 0;
      if (!TrackReader(body, body + length, song).read(trackTicks)) return false;
      song.ticks = std::max(song.ticks, trackTicks);
      ++found;
    }
    pos += 8 + size_t{length};
  }
  return true;
}

// One pass lasts until the last track ends; tempo changes from any track apply to all, in time
// order (a stable sort keeps the file's order for changes at the same tick).
uint32_t passMilliseconds(std::vector<TempoChange>& tempos, uint64_t songTicks, uint16_t division) {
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
  return ms > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(ms);
}

// Instruments as the synthesizer will pick them: bank select (controller 0) takes effect at the
// next program change, except on the drum channel, which always uses the drum bank. A bank
// selected late in one pass may meet a program change early in the next, and the player takes
// the events of different tracks a block of audio at a time, track by track, so every program a
// channel selects counts in every bank it selects.
void listInstruments(SongEvents& song, MidiFileInfo& info) {
  int bankMask[16][4] = {};  // bit b of the 128: bank b selected on the channel (bank 0 at the start)
  std::vector<uint8_t> programsOf[16];
  for (int channel = 0; channel < 16; ++channel) bankMask[channel][0] = 1;
  for (const ProgramEvent& e : song.programs) {
    if (e.bankSelect)
      bankMask[e.channel][e.value / 32] |= 1 << (e.value % 32);
    else
      programsOf[e.channel].push_back(e.value);
  }
  const bool anyKit = song.notes.systemExclusive;  // any channel may be a drum channel, any instrument sound
  info.systemExclusive = anyKit;
  for (int channel = 0; channel < 16; ++channel) {
    MidiChannelUse& use = info.channels[channel];
    std::vector<uint8_t>& chosen = programsOf[channel];
    uint64_t firstProgram = UINT64_MAX;
    for (const ProgramEvent& e : song.programs)
      if (e.channel == channel && !e.bankSelect) firstProgram = std::min(firstProgram, e.tick);
    // A channel that sounds a note before it selects an instrument plays its starting one: the
    // piano, or the standard kit on the drum channel.
    const bool starting = song.notes.tick[channel] < firstProgram;
    if (starting) info.startingProgramChannels |= static_cast<uint16_t>(1u << channel);
    sortUnique(chosen);
    if (channel == kMidiDrumChannel || anyKit) {
      for (uint8_t program : chosen) use.presets.push_back({kMidiDrumBank, program});
      if (starting || anyKit) use.presets.push_back({kMidiDrumBank, 0});
    }
    if (channel != kMidiDrumChannel || anyKit) {
      for (int bank = 0; bank < 128; ++bank)
        if (bankMask[channel][bank / 32] & (1 << (bank % 32)))
          for (uint8_t program : chosen) use.presets.push_back({bank, program});
      if (starting || anyKit) use.presets.push_back({0, 0});
    }
    sortUnique(use.presets);
    use.notes = std::move(song.notes.played[channel]);
    sortUnique(use.notes);
    info.presets.insert(info.presets.end(), use.presets.begin(), use.presets.end());
  }
  sortUnique(info.presets);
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

  SongEvents song;
  if (!readTracks(begin, size, trackCount, song)) return std::nullopt;
  MidiFileInfo info;
  info.lengthMs = passMilliseconds(song.tempos, song.ticks, division);
  listInstruments(song, info);
  return info;
}

}  // namespace platform
