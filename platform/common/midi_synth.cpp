// The synthesizer, the loader's cache and the reading of standard MIDI files; the backends add
// openMidiPerformance and the music clock.
#include "platform/common/midi_synth.h"

#include <fluidsynth.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/common/mixer.h"
#include "platform/files.h"
#include "platform/midi.h"

namespace platform {

// ---- reading a standard MIDI file

namespace {

constexpr int kDrumChannel = 9;
constexpr int kDrumBank = 128;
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

// Reads one track chunk's events from `p` to `end`. False when the track is damaged.
bool readTrack(const uint8_t* p, const uint8_t* end, uint64_t& trackTicks, std::vector<TempoChange>& tempos,
               std::vector<ProgramEvent>& programs) {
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
        default:
          break;
      }
    } else if (status == 0xF0) {
      running = -1;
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
      if (!readTrack(body, body + length, trackTicks, tempos, programs)) return std::nullopt;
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
  // next program change, except on the drum channel, which always uses the drum bank.
  std::stable_sort(programs.begin(), programs.end(), [](auto& a, auto& b) { return a.tick < b.tick; });
  int bank[16] = {};
  for (const ProgramEvent& e : programs) {
    if (e.bankSelect) {
      bank[e.channel] = e.value;
    } else {
      info.presets.push_back(e.channel == kDrumChannel ? MidiPreset{kDrumBank, e.value}
                                                       : MidiPreset{bank[e.channel], e.value});
    }
  }
  std::sort(info.presets.begin(), info.presets.end());
  info.presets.erase(std::unique(info.presets.begin(), info.presets.end()), info.presets.end());
  return info;
}

// ---- doubling the synthesizer's rate

Upsampler::Upsampler() {
  double sum = 0;
  for (int k = 0; k < kHalfTaps; ++k) {
    const double x = k + 0.5;
    const double window =
        0.42 + 0.5 * std::cos(M_PI * x / (kHalfTaps + 0.5)) + 0.08 * std::cos(2 * M_PI * x / (kHalfTaps + 0.5));
    coefficient_[k] = std::sin(M_PI * x) / (M_PI * x) * window;
    sum += 2 * coefficient_[k];
  }
  for (double& c : coefficient_) c /= sum;
  reset();
}

void Upsampler::reset() { std::fill(std::begin(history_), std::end(history_), 0.0f); }

void Upsampler::run(const float* in, int frames, float* out) {
  constexpr int kKeep = 2 * kHalfTaps;
  for (int ch = 0; ch < 2; ++ch) {
    float line[kKeep + kMaxIn];
    std::copy(history_ + ch * kKeep, history_ + (ch + 1) * kKeep, line);
    for (int i = 0; i < frames; ++i) line[kKeep + i] = in[2 * i + ch];
    for (int i = 0; i < frames; ++i) {
      const int n = i + kHalfTaps;  // the sample kHalfTaps behind the newest
      double between = 0;
      for (int k = 0; k < kHalfTaps; ++k) between += coefficient_[k] * (line[n - k] + line[n + 1 + k]);
      out[4 * i + ch] = line[n];
      out[4 * i + 2 + ch] = static_cast<float>(between);
    }
    std::copy(line + frames, line + frames + kKeep, history_ + ch * kKeep);
  }
}

// ---- the synthesizer

namespace {

constexpr uint64_t kRingOutFrames = 2 * kOutputRate;

// The synthesizer renders at half the output rate, as the software synthesizers of the game's
// day did, with at most 48 voices: the cost of a voice is what dominates the mix, and dense
// tracks would keep sixty or more sounding through their release tails; the synthesizer takes
// the quietest, oldest of those when it needs one.
constexpr int kSynthRate = kOutputRate / 2;
constexpr int kPolyphony = 48;

struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  int soundfont = -1;
  bool rendering = false;

  // Guards synth and player between the game thread and the audio thread's render.
  std::mutex lock;
  fluid_player_t* player = nullptr;
  // Instruments whose samples stay loaded: the reset defaults for the whole run, plus those of
  // the song that plays (as found, after the synthesizer's own substitutions).
  std::vector<MidiPreset> songPresets;
  bool defaultsPinned = false;

  std::atomic<uint64_t> frames{0};
  // Frames rendered since the last note sounded: the reverb rings out for a while, then an idle
  // synthesizer is not rendered at all.
  uint64_t quietFrames = kRingOutFrames;

  Upsampler upsampler;
  float pending[2] = {};  // an output frame made but not yet asked for
  bool havePending = false;
};

Synth* g = nullptr;  // lives for the whole run once opened

// The song that plays, as the game thread keeps it.
struct Playing {
  MidiSong* song = nullptr;
  int32_t start = 0;
  int64_t passes = 0;
} playing;

std::map<std::string, std::unique_ptr<MidiSong>>& songCache() {
  static auto* cache = new std::map<std::string, std::unique_ptr<MidiSong>>;
  return *cache;
}

void logError(int, const char* message, void*) { std::fprintf(stderr, "quorix: fluidsynth: %s\n", message); }
void logNothing(int, const char*, void*) {}

// Makes `frames` output frames from the synthesizer at half rate.
void renderUpsampled(float* out, int frames) {
  int made = 0;
  if (g->havePending && frames > 0) {
    out[0] = g->pending[0];
    out[1] = g->pending[1];
    g->havePending = false;
    made = 1;
  }
  float in[2 * Upsampler::kMaxIn];
  float doubled[4 * Upsampler::kMaxIn];
  while (made < frames) {
    const int want = std::min((frames - made + 1) / 2, Upsampler::kMaxIn);
    fluid_synth_write_float(g->synth, want, in, 0, 2, in, 1, 2);
    g->upsampler.run(in, want, doubled);
    const int use = std::min(2 * want, frames - made);
    std::copy(doubled, doubled + 2 * use, out + 2 * made);
    made += use;
    if (use < 2 * want) {
      g->pending[0] = doubled[2 * use];
      g->pending[1] = doubled[2 * use + 1];
      g->havePending = true;
    }
  }
}

bool renderMusic(float* out, int frames) {
  std::unique_lock lock(g->lock, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  const bool sounding = (g->player && fluid_player_get_status(g->player) == FLUID_PLAYER_PLAYING) ||
                        fluid_synth_get_active_voice_count(g->synth) > 0;
  g->quietFrames = sounding ? 0 : g->quietFrames + static_cast<uint64_t>(frames);
  const bool render = g->quietFrames < kRingOutFrames;
  if (render) {
    renderUpsampled(out, frames);
  } else if (g->quietFrames - static_cast<uint64_t>(frames) < kRingOutFrames) {
    g->upsampler.reset();  // rung out: start clean when music comes back
    g->havePending = false;
  }
  g->frames.fetch_add(static_cast<uint64_t>(frames));
  return render;
}

bool pin(const MidiPreset& p) {
  return fluid_synth_pin_preset(g->synth, g->soundfont, p.bank, p.program) == FLUID_OK;
}

// Loads the samples of the song's instruments, with the substitutions the synthesizer makes for
// an instrument the soundfont lacks, and lets go of those only the previous song used.
void pinSongPresets(const std::vector<MidiPreset>& wanted) {
  const MidiPreset piano{0, 0}, drums{kDrumBank, 0};
  if (!g->defaultsPinned) {
    pin(piano);
    pin(drums);
    g->defaultsPinned = true;
  }
  std::vector<MidiPreset> now;
  for (const MidiPreset& p : wanted) {
    const bool isDrums = p.bank == kDrumBank;
    const MidiPreset tries[] = {p, isDrums ? drums : MidiPreset{0, p.program}, isDrums ? drums : piano};
    for (const MidiPreset& t : tries) {
      if (std::binary_search(now.begin(), now.end(), t) || t == piano || t == drums) break;
      if (pin(t)) {
        now.insert(std::upper_bound(now.begin(), now.end(), t), t);
        break;
      }
    }
  }
  for (const MidiPreset& old : g->songPresets)
    if (!std::binary_search(now.begin(), now.end(), old))
      fluid_synth_unpin_preset(g->synth, g->soundfont, old.bank, old.program);
  g->songPresets = std::move(now);
}

// With the lock held.
void stopPlayer() {
  if (g->player) {
    fluid_player_stop(g->player);
    delete_fluid_player(g->player);
    g->player = nullptr;
  }
  fluid_synth_all_sounds_off(g->synth, -1);
}

}  // namespace

namespace synth {

bool open(bool rendering) {
  if (g) return true;
  fluid_set_log_function(FLUID_PANIC, logError, nullptr);
  fluid_set_log_function(FLUID_ERR, logError, nullptr);
  fluid_set_log_function(FLUID_WARN, logNothing, nullptr);
  fluid_set_log_function(FLUID_INFO, logNothing, nullptr);
  fluid_set_log_function(FLUID_DBG, logNothing, nullptr);

  const char* env = std::getenv("QUORIX_SOUNDFONT");
  const std::string soundfont = env && *env ? env : kDefaultSoundfont;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(soundfont, ec)) {
    std::fprintf(stderr, "quorix: no General MIDI soundfont at %s\n", soundfont.c_str());
    return false;
  }

  auto s = std::make_unique<Synth>();
  s->settings = new_fluid_settings();
  if (!s->settings) return false;
  fluid_settings_setnum(s->settings, "synth.sample-rate", kSynthRate);
  fluid_settings_setint(s->settings, "synth.polyphony", kPolyphony);
  // FluidSynth's own default (0.2) leaves the music far below the effects; twice that sits under
  // them without drowning.
  fluid_settings_setnum(s->settings, "synth.gain", 0.4);
  fluid_settings_setint(s->settings, "synth.dynamic-sample-loading", 1);
  fluid_settings_setint(s->settings, "synth.lock-memory", 0);
  fluid_settings_setstr(s->settings, "player.timing-source", "sample");
  s->synth = new_fluid_synth(s->settings);
  if (!s->synth) {
    delete_fluid_settings(s->settings);
    return false;
  }
  s->soundfont = fluid_synth_sfload(s->synth, soundfont.c_str(), 1);
  if (s->soundfont == FLUID_FAILED) {
    std::fprintf(stderr, "quorix: cannot load the soundfont %s\n", soundfont.c_str());
    delete_fluid_synth(s->synth);
    delete_fluid_settings(s->settings);
    return false;
  }
  s->rendering = rendering;
  g = s.release();
  if (rendering) mixer().setMusicSource(renderMusic);
  return true;
}

uint64_t renderedFrames() { return g ? g->frames.load() : 0; }

}  // namespace synth

// ---- the MIDI half of the performance seam

MidiSong* loadMidiSong(const char* path) {
  const std::string key = path ? path : "";
  auto& cache = songCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();

  auto file = readWholeFile(path);
  if (!file) return nullptr;
  auto song = std::make_unique<MidiSong>();
  song->bytes = std::move(*file);
  auto info = readMidiFile(song->bytes);
  if (!info) {
    std::fprintf(stderr, "quorix: %s is not a MIDI file we can play\n", hostPath(key).c_str());
    return nullptr;
  }
  song->info = std::move(*info);
  return cache.emplace(key, std::move(song)).first->second.get();
}

int32_t midiSongLength(const MidiSong* song) { return song ? static_cast<int32_t>(song->info.lengthMs) : 0; }

void playMidiSong(MidiSong* song, int repeats) {
  if (!g || !song) return;
  const int64_t passes = int64_t{std::max(repeats, 0)} + 1;
  mixer().catchUp();
  if (g->rendering) {
    std::lock_guard lock(g->lock);
    stopPlayer();
    pinSongPresets(song->info.presets);
    fluid_synth_system_reset(g->synth);  // the channels let go of the last song's instruments
    malloc_trim(0);                      // and their samples go back to the system
    g->player = new_fluid_player(g->synth);
    if (g->player) {
      if (fluid_player_add_mem(g->player, song->bytes.data(), song->bytes.size()) == FLUID_OK) {
        fluid_player_set_loop(g->player, passes > INT_MAX ? -1 : static_cast<int>(passes));
        fluid_player_play(g->player);
      } else {
        delete_fluid_player(g->player);
        g->player = nullptr;
      }
    }
  }
  playing = {song, midiMusicTime(), passes};
}

void stopMidiPerformance() {
  if (!g) return;
  mixer().catchUp();
  if (g->rendering) {
    std::lock_guard lock(g->lock);
    stopPlayer();
  }
  playing = {};
}

bool midiPerformancePlaying() {
  if (!playing.song) return false;
  const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(midiMusicTime()) - static_cast<uint32_t>(playing.start));
  return elapsed >= 0 && int64_t{elapsed} < playing.passes * int64_t{playing.song->info.lengthMs};
}

}  // namespace platform
