// The synthesizer and the loader's cache; the backends add openMidiPerformance and the music
// clock.
#include "platform/common/midi_synth.h"

#include <fluidsynth.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dynlib/library.h"
#include "platform/common/mixer.h"
#include "platform/common/recording.h"
#include "platform/common/soundfont.h"
#include "platform/common/upsampler.h"
#include "platform/files.h"
#include "platform/journal/backend.h"
#include "platform/midi.h"

namespace platform {

namespace {

constexpr uint64_t kRingOutFrames = 2 * kOutputRate;

// The synthesizer renders at half the output rate, with at most 48 voices: the cost of a voice is what dominates the
// mix, and dense tracks would keep sixty or more sounding through their release tails; the synthesizer takes the
// quietest, oldest of those when it needs one.
constexpr int kSynthRate = kOutputRate / 2;
constexpr int kPolyphony = 48;
constexpr int kMidiChannels = 16;

// FluidSynth is opened when the first synthesizer is made, not when the program starts: a program
// that never makes one (the journal verifier) does not load it and the libraries it brings.
// clang-format off
#define QUORIX_FLUID_FUNCTIONS(X) \
  X(delete_fluid_player) \
  X(delete_fluid_settings) \
  X(delete_fluid_synth) \
  X(fluid_player_add_mem) \
  X(fluid_player_get_status) \
  X(fluid_player_play) \
  X(fluid_player_set_loop) \
  X(fluid_player_stop) \
  X(fluid_set_log_function) \
  X(fluid_settings_setint) \
  X(fluid_settings_setnum) \
  X(fluid_settings_setstr) \
  X(fluid_sfloader_set_callbacks) \
  X(fluid_synth_add_sfloader) \
  X(fluid_synth_all_sounds_off) \
  X(fluid_synth_cc) \
  X(fluid_synth_get_active_voice_count) \
  X(fluid_synth_pin_preset) \
  X(fluid_synth_pitch_wheel_sens) \
  X(fluid_synth_program_select) \
  X(fluid_synth_set_interp_method) \
  X(fluid_synth_sfload) \
  X(fluid_synth_sfunload) \
  X(fluid_synth_unpin_preset) \
  X(fluid_synth_unset_program) \
  X(fluid_synth_write_float) \
  X(new_fluid_defsfloader) \
  X(new_fluid_player) \
  X(new_fluid_settings) \
  X(new_fluid_synth)
// clang-format on

DYNLIB_TABLE(FluidSynth, QUORIX_FLUID_FUNCTIONS)

// The library's functions, or nothing (said once on standard error) when it cannot be had.
const FluidSynth* loadFluidSynth() {
  const auto loaded = dynlib::load<FluidSynth>(QUORIX_FLUIDSYNTH_SONAME);
  if (loaded.incomplete)
    std::fprintf(stderr, "quorix: %s lacks functions the synthesizer needs\n", QUORIX_FLUIDSYNTH_SONAME);
  else if (!loaded.table)
    std::fprintf(stderr, "quorix: cannot load FluidSynth: %s\n", loaded.error.c_str());
  return loaded.table;
}

const FluidSynth* fluidSynth() {
  static const FluidSynth* const loaded = loadFluidSynth();
  return loaded;
}

// Only once fluidSynth() has been had.
const FluidSynth& fluid() { return *fluidSynth(); }

void logError(int, const char* message, void*) { std::fprintf(stderr, "quorix: fluidsynth: %s\n", message); }
void logNothing(int, const char*, void*) {}

// Loads FluidSynth and keeps its logs to errors; false when it cannot be had.
bool quietLogs() {
  if (!fluidSynth()) return false;
  fluid().fluid_set_log_function(FLUID_PANIC, logError, nullptr);
  fluid().fluid_set_log_function(FLUID_ERR, logError, nullptr);
  fluid().fluid_set_log_function(FLUID_WARN, logNothing, nullptr);
  fluid().fluid_set_log_function(FLUID_INFO, logNothing, nullptr);
  fluid().fluid_set_log_function(FLUID_DBG, logNothing, nullptr);
  return true;
}

// ---- soundfont images handed to FluidSynth through its loader's file callbacks, by name

struct OpenImage {
  std::shared_ptr<const soundfont::Image> image;
  uint64_t position = 0;
};

std::mutex imagesLock;
std::map<std::string, std::shared_ptr<const soundfont::Image>>& images() {
  static auto* named = new std::map<std::string, std::shared_ptr<const soundfont::Image>>;
  return *named;
}

std::string nameImage(std::shared_ptr<const soundfont::Image> image) {
  static uint64_t made = 0;
  std::lock_guard lock(imagesLock);
  // Unique for the run: FluidSynth's sample cache knows loaded samples by file name.
  std::string name = "quorix-soundfont-" + std::to_string(++made) + ".sf2";
  images()[name] = std::move(image);
  return name;
}

void forgetImage(const std::string& name) {
  std::lock_guard lock(imagesLock);
  images().erase(name);
}

void* openImage(const char* name) {
  std::lock_guard lock(imagesLock);
  auto it = images().find(name ? name : "");
  if (it == images().end()) return nullptr;
  return new OpenImage{it->second, 0};
}

int readImage(void* buffer, fluid_long_long_t count, void* handle) {
  auto* open = static_cast<OpenImage*>(handle);
  if (count < 0 || !open->image->read(open->position, buffer, static_cast<size_t>(count))) return FLUID_FAILED;
  open->position += static_cast<uint64_t>(count);
  return FLUID_OK;
}

int seekImage(void* handle, fluid_long_long_t offset, int origin) {
  auto* open = static_cast<OpenImage*>(handle);
  const long long base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<long long>(open->position)
                         : origin == SEEK_END ? static_cast<long long>(open->image->size())
                                              : -1;
  if (base < 0 || offset < -base) return FLUID_FAILED;
  open->position = static_cast<uint64_t>(base + offset);
  return FLUID_OK;
}

fluid_long_long_t tellImage(void* handle) {
  return static_cast<fluid_long_long_t>(static_cast<OpenImage*>(handle)->position);
}

int closeImage(void* handle) {
  delete static_cast<OpenImage*>(handle);
  return FLUID_OK;
}

// FluidSynth with the soundfont, the player of the song that plays, the instruments held loaded
// for it, the music clock and the upsampler: everything the music needs for the run.
//
// Only the instruments the song plays are loaded. Nothing resets the channels to their starting
// instruments behind our back (neither the soundfont's loading nor the player's start), since
// that would load the piano and the drum kit for every song: the channels are set up for each
// song here, from what its file says it plays.
class Synthesizer {
 public:
  ~Synthesizer() {
    if (player_) fluid().delete_fluid_player(player_);
    if (synth_) fluid().delete_fluid_synth(synth_);
    if (settings_) fluid().delete_fluid_settings(settings_);
    if (!imageName_.empty()) forgetImage(imageName_);
    for (const Retired& r : retired_) forgetImage(r.name);
  }

  bool open(const std::string& soundfont, bool rendering, synth::SoundfontUse use) {
    settings_ = fluid().new_fluid_settings();
    if (!settings_) return false;
    fluid().fluid_settings_setnum(settings_, "synth.sample-rate", kSynthRate);
    fluid().fluid_settings_setint(settings_, "synth.polyphony", kPolyphony);
    // FluidSynth's own default (0.2) leaves the music far below the effects; twice that sits under
    // them without drowning.
    fluid().fluid_settings_setnum(settings_, "synth.gain", 0.4);
    fluid().fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    fluid().fluid_settings_setint(settings_, "synth.lock-memory", 0);
    fluid().fluid_settings_setstr(settings_, "player.timing-source", "sample");
    fluid().fluid_settings_setint(settings_, "player.reset-synth", 0);
    synth_ = fluid().new_fluid_synth(settings_);
    if (!synth_) return false;
    std::string why;
    source_ = soundfont::Soundfont::open(soundfont, why);
    if (!source_) {
      std::fprintf(stderr, "quorix: cannot use the soundfont %s: %s\n", soundfont.c_str(), why.c_str());
      return false;
    }
    fluid_sfloader_t* loader = fluid().new_fluid_defsfloader(settings_);
    if (!loader) return false;
    fluid().fluid_sfloader_set_callbacks(loader, openImage, readImage, seekImage, tellImage, closeImage);
    fluid().fluid_synth_add_sfloader(synth_, loader);
    rendering_ = rendering;
    cutDown_ = use == synth::SoundfontUse::CutDown && source_->cutsDown();
    if (!cutDown_ && !load(source_->whole())) {
      std::fprintf(stderr, "quorix: cannot load the soundfont %s\n", soundfont.c_str());
      return false;
    }
    return true;
  }

  bool rendering() const { return rendering_; }

  void setBackground(bool background) {
    std::lock_guard lock(lock_);
    fluid().fluid_synth_set_interp_method(synth_, -1, background ? FLUID_INTERP_LINEAR : FLUID_INTERP_DEFAULT);
  }
  // On the audio thread: `frames` output frames of music, or nothing written while the game thread
  // holds the synthesizer (Busy) or the music has rung out.
  recording::Rendered render(float* out, int frames) {
    std::unique_lock lock(lock_, std::try_to_lock);
    if (!lock.owns_lock()) return recording::Rendered::Busy;
    const bool sounding = (player_ && fluid().fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING) ||
                          fluid().fluid_synth_get_active_voice_count(synth_) > 0;
    quietFrames_ = sounding ? 0 : quietFrames_ + static_cast<uint64_t>(frames);
    const bool render = quietFrames_ < kRingOutFrames;
    if (render) {
      renderUpsampled(out, frames);
    } else if (quietFrames_ - static_cast<uint64_t>(frames) < kRingOutFrames) {
      upsampler_.reset();  // rung out: start clean when music comes back
      havePending_ = false;
    }
    return render ? recording::Rendered::Sound : recording::Rendered::Silent;
  }

  void setLoading(synth::Loading loading) { loading_ = loading; }

  // Plays the song from its start for `passes` passes: now, or once the loading thread has its
  // instruments ready (unless something else was asked for meanwhile).
  void play(const MidiSong& song, int64_t passes) {
    const uint64_t request = ++requests_;
    if (loading_ == synth::Loading::InCall) {
      start(song, passes, request);
      return;
    }
    {
      std::lock_guard lock(queueLock_);
      queued_ = {&song, passes, request};
    }
    if (!loader_.joinable()) {
      loader_ = std::thread([this] { loadQueued(); });
      loader_.detach();  // it lives as long as the synthesizer: for the whole run
    }
    queueReady_.notify_one();
  }

  void stop() {
    ++requests_;  // a song still loading does not start
    std::lock_guard lock(lock_);
    stopPlayer();
  }

 private:
  struct Request {
    const MidiSong* song = nullptr;
    int64_t passes = 0;
    uint64_t number = 0;
  };

  void loadQueued() {
    for (;;) {
      Request r;
      {
        std::unique_lock lock(queueLock_);
        queueReady_.wait(lock, [this] { return queued_.song != nullptr; });
        r = queued_;
        queued_ = {};
      }
      start(*r.song, r.passes, r.number);
    }
  }

  void start(const MidiSong& song, int64_t passes, uint64_t request) {
    std::lock_guard lock(lock_);
    if (request != requests_.load()) return;  // stopped or replaced before it could start
    stopPlayer();
    if (cutDown_) loadSoundfontFor(song.info);
    holdInstruments(song.info.presets);
    setUpChannels(song.info);
    dropRetiredSoundfonts();
#ifdef __GLIBC__
    malloc_trim(0);  // the samples let go of go back to the system
#endif
    player_ = fluid().new_fluid_player(synth_);
    if (!player_) return;
    if (fluid().fluid_player_add_mem(player_, song.bytes.data(), song.bytes.size()) == FLUID_OK) {
      fluid().fluid_player_set_loop(player_, passes > INT_MAX ? -1 : static_cast<int>(passes));
      fluid().fluid_player_play(player_);
    } else {
      fluid().delete_fluid_player(player_);
      player_ = nullptr;
    }
  }

  // Makes `frames` output frames from the synthesizer at half rate.
  void renderUpsampled(float* out, int frames) {
    int made = 0;
    if (havePending_ && frames > 0) {
      out[0] = pending_[0];
      out[1] = pending_[1];
      havePending_ = false;
      made = 1;
    }
    float in[2 * Upsampler::kMaxIn];
    float doubled[4 * Upsampler::kMaxIn];
    while (made < frames) {
      const int want = std::min((frames - made + 1) / 2, Upsampler::kMaxIn);
      fluid().fluid_synth_write_float(synth_, want, in, 0, 2, in, 1, 2);
      ++renders_;
      upsampler_.run(in, want, doubled);
      const int use = std::min(2 * want, frames - made);
      std::copy(doubled, doubled + 2 * use, out + 2 * made);
      made += use;
      if (use < 2 * want) {
        pending_[0] = doubled[2 * use];
        pending_[1] = doubled[2 * use + 1];
        havePending_ = true;
      }
    }
  }

  // Hands FluidSynth the image as its one soundfont.
  bool load(std::shared_ptr<const soundfont::Image> image) {
    imageName_ = nameImage(std::move(image));
    soundfont_ = fluid().fluid_synth_sfload(synth_, imageName_.c_str(), 0);
    if (soundfont_ != FLUID_FAILED) return true;
    forgetImage(imageName_);
    imageName_.clear();
    soundfont_ = -1;
    return false;
  }

  // The song's own cut-down soundfont in place of the last song's (kept when the two need the
  // same). The last one's instruments are let go of, so its samples go as its voices end; the
  // soundfont itself is deleted at a later song change, once the synthesizer has rendered since
  // (its voices are gone then: FluidSynth deletes a soundfont still in use through a thread of its
  // own that stays behind, for every such deletion, until the synthesizer goes). Meanwhile it finds
  // nothing in it: the new one has every instrument the song selects, and lacks the same ones.
  void loadSoundfontFor(const MidiFileInfo& info) {
    std::vector<soundfont::Use> uses = source_->uses(info);
    if (soundfont_ >= 0 && uses == uses_) return;
    for (const MidiPreset& old : held_) fluid().fluid_synth_unpin_preset(synth_, soundfont_, old.bank, old.program);
    held_.clear();
    if (soundfont_ >= 0) retired_.push_back({soundfont_, imageName_, renders_});
    imageName_.clear();
    soundfont_ = -1;
    uses_ = std::move(uses);
    if (uses_.empty()) return;
    if (!load(source_->cutDown(uses_))) std::fprintf(stderr, "quorix: cannot load the song's instruments\n");
  }

  // Deletes the earlier songs' soundfonts the synthesizer has rendered since; after the channels
  // are set up, so that none holds one of their instruments.
  void dropRetiredSoundfonts() {
    for (auto it = retired_.begin(); it != retired_.end();) {
      if (it->renders == renders_) {
        ++it;
        continue;
      }
      fluid().fluid_synth_sfunload(synth_, it->id, 0);
      forgetImage(it->name);
      it = retired_.erase(it);
    }
  }

  bool pin(const MidiPreset& p) {
    return fluid().fluid_synth_pin_preset(synth_, soundfont_, p.bank, p.program) == FLUID_OK;
  }

  // Loads the samples of the song's instruments, as the synthesizer will select them for the
  // song's program changes (the substitutes for instruments the soundfont lacks), and lets go of
  // those only the previous song used.
  void holdInstruments(const std::vector<MidiPreset>& wanted) {
    std::vector<MidiPreset> now;
    for (const MidiPreset& p : wanted) {
      const std::optional<MidiPreset> chosen = source_->select(p);
      if (!chosen || std::binary_search(now.begin(), now.end(), *chosen)) continue;
      if (pin(*chosen)) now.insert(std::upper_bound(now.begin(), now.end(), *chosen), *chosen);
    }
    // The channels still hold the last song's instruments; they let go of them in setUpChannels,
    // and an instrument neither pinned nor on a channel is unloaded.
    for (const MidiPreset& old : held_)
      if (!std::binary_search(now.begin(), now.end(), old))
        fluid().fluid_synth_unpin_preset(synth_, soundfont_, old.bank, old.program);
    held_ = std::move(now);
  }

  // Every channel as a song expects to find it: controllers at their defaults, no instrument
  // except the starting one where the song plays notes before it selects one.
  void setUpChannels(const MidiFileInfo& info) {
    for (int channel = 0; channel < kMidiChannels; ++channel) {
      fluid().fluid_synth_cc(synth_, channel, 121, 0);  // reset all controllers
      const int defaults[][2] = {{0, 0},  {32, 0}, {7, 100}, {39, 0}, {10, 64},
                                 {42, 0}, {8, 64}, {40, 0},  {91, 0}, {93, 0}};
      for (const auto& [controller, value] : defaults) fluid().fluid_synth_cc(synth_, channel, controller, value);
      fluid().fluid_synth_pitch_wheel_sens(synth_, channel, 2);
      if (soundfont_ >= 0 && (info.startingProgramChannels & (1u << channel)))
        fluid().fluid_synth_program_select(synth_, channel, soundfont_, channel == kMidiDrumChannel ? kMidiDrumBank : 0,
                                           0);
      else
        fluid().fluid_synth_unset_program(synth_, channel);
    }
  }

  // With the lock held.
  void stopPlayer() {
    if (player_) {
      fluid().fluid_player_stop(player_);
      fluid().delete_fluid_player(player_);
      player_ = nullptr;
    }
    fluid().fluid_synth_all_sounds_off(synth_, -1);
  }

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  std::unique_ptr<soundfont::Soundfont> source_;
  // The soundfont FluidSynth has: the whole file, or the cut-down one of the song that plays.
  bool cutDown_ = false;
  int soundfont_ = -1;
  std::string imageName_;
  std::vector<soundfont::Use> uses_;  // what the cut-down one was made for
  // Cut-down soundfonts of earlier songs, still loaded, and how often the synthesizer had
  // rendered when each was let go of.
  struct Retired {
    int id;
    std::string name;
    uint64_t renders;
  };
  std::vector<Retired> retired_;
  uint64_t renders_ = 0;
  bool rendering_ = false;

  // Guards synth_ and player_ between the game thread and the audio thread's render.
  std::mutex lock_;
  fluid_player_t* player_ = nullptr;
  std::vector<MidiPreset> held_;  // pinned for the song that plays (as found, after substitutions)

  // Frames rendered since the last note sounded: the reverb rings out for a while, then an idle
  // synthesizer is not rendered at all.
  uint64_t quietFrames_ = kRingOutFrames;

  Upsampler upsampler_;
  float pending_[2] = {};  // an output frame made but not yet asked for
  bool havePending_ = false;

  // Song starts: every play and stop is numbered; only the latest may start a song.
  synth::Loading loading_ = synth::Loading::InCall;
  std::atomic<uint64_t> requests_{0};
  std::mutex queueLock_;
  std::condition_variable queueReady_;
  Request queued_;
  std::thread loader_;
};

// The music of the run, once opened; it lives for the whole run, since the audio thread may render
// until the process ends. The song that plays as the game thread keeps it: from what music time,
// for how many passes.
struct Music {
  bool rendering = false;
  synth::Loading loading = synth::Loading::InCall;
  // The soundfont the synthesizer takes, and whether recordings may stand in for it.
  std::string soundfont;
  bool recordings = false;
  recording::Player recorded;
  // Made at opening, or with recordings once a song without one plays; then for the whole run.
  std::atomic<Synthesizer*> live{nullptr};
  bool liveFailed = false;
  std::atomic<uint64_t> frames{0};
  struct Playing {
    const MidiSong* song = nullptr;
    int32_t start = 0;
    int64_t passes = 0;
  };
  Playing playing;
};
Music* music = nullptr;

// The synthesizer with the soundfont, made now if it is not yet; null when it cannot be had (said
// on standard error, once).
Synthesizer* liveSynthesizer() {
  if (Synthesizer* made = music->live.load()) return made;
  if (music->liveFailed) return nullptr;
  music->liveFailed = true;
  if (!quietLogs()) return nullptr;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(music->soundfont, ec)) {
    std::fprintf(stderr, "quorix: no General MIDI soundfont at %s\n", music->soundfont.c_str());
    return nullptr;
  }
  auto made = std::make_unique<Synthesizer>();
  if (!made->open(music->soundfont, music->rendering, synth::SoundfontUse::CutDown)) return nullptr;
  made->setLoading(music->loading);
  music->liveFailed = false;
  music->live.store(made.get());
  return made.release();
}

// The song's recording, when it has a good one and the music may come from recordings.
std::unique_ptr<recording::Recording> recordingOf(MidiSong& song) {
  if (!music->recordings || song.recordingRefused || song.recordingPath.empty()) return nullptr;
  std::string why;
  auto found = recording::Recording::load(song.recordingPath, recording::songKey(song.bytes), why);
  if (!found) {
    song.recordingRefused = true;  // asked for again only in the next run
    if (!why.empty())
      std::fprintf(stderr, "quorix: the recording %s is not used (%s): the song is synthesized\n",
                   song.recordingPath.c_str(), why.c_str());
  }
  return found;
}

std::map<std::string, std::unique_ptr<MidiSong>>& songCache() {
  static auto* cache = new std::map<std::string, std::unique_ptr<MidiSong>>;
  return *cache;
}

// The mixer's music source: the recording that plays, else the synthesizer. The music clock
// counts what the output pulled, but for a pull that found the game thread changing the music.
bool renderMusic(float* out, int frames) {
  recording::Rendered made = music->recorded.render(out, frames);
  if (made == recording::Rendered::Silent)
    if (Synthesizer* live = music->live.load()) made = live->render(out, frames);
  if (made != recording::Rendered::Busy) music->frames.fetch_add(static_cast<uint64_t>(frames));
  return made == recording::Rendered::Sound;
}

}  // namespace

namespace synth {

bool open(bool rendering, Loading loading) {
  if (music) return true;
  const char* env = std::getenv("QUORIX_SOUNDFONT");
  auto made = std::make_unique<Music>();
  made->rendering = rendering;
  made->loading = loading;
  made->soundfont = env && *env ? env : kDefaultSoundfont;
  std::error_code ec;
  made->recordings = !(env && *env) && std::filesystem::is_directory(hostPath("data\\music"), ec);
  music = made.get();
  if (!made->recordings && !liveSynthesizer()) {
    music = nullptr;
    return false;
  }
  made.release();
  if (rendering) mixer().setMusicSource(renderMusic);
  return true;
}

uint64_t renderedFrames() { return music ? music->frames.load() : 0; }

bool synthesizing() { return music && music->live.load(); }

void setBackground(bool background) {
  if (Synthesizer* live = music ? music->live.load() : nullptr) live->setBackground(background);
}

std::vector<float> renderSong(const std::string& soundfont, const MidiSong& song, int passes, int frames,
                              SoundfontUse use) {
  if (!quietLogs()) return {};
  Synthesizer s;
  if (!s.open(soundfont, true, use)) return {};
  s.play(song, passes);
  std::vector<float> out(2 * static_cast<size_t>(std::max(frames, 0)), 0.0f);
  constexpr int kBlock = 512;  // what the output pulls at a time
  for (int at = 0; at < frames; at += kBlock) s.render(out.data() + 2 * at, std::min(kBlock, frames - at));
  return out;
}

}  // namespace synth

// ---- the MIDI half of the performance seam

MidiSong* backend::loadMidiSong(const char* path) {
  const std::string key = path ? path : "";
  auto& cache = songCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();

  auto file = readWholeFile(path, kMaxMidiFileBytes);
  if (!file) return nullptr;
  auto song = std::make_unique<MidiSong>();
  song->bytes = std::move(*file);
  song->bytes.shrink_to_fit();  // the reader's room to look past the stated size goes back
  auto info = readMidiFile(song->bytes);
  if (!info) {
    std::fprintf(stderr, "quorix: %s is not a MIDI file we can play\n", hostPath(key).c_str());
    return nullptr;
  }
  song->info = std::move(*info);
  song->recordingPath = recording::pathFor(hostPath(key));
  return cache.emplace(key, std::move(song)).first->second.get();
}

int32_t midiSongLength(const MidiSong* song) { return song ? static_cast<int32_t>(song->info.lengthMs) : 0; }

void backend::playMidiSong(MidiSong* song, int repeats) {
  if (!music || !song) return;
  const int64_t passes = int64_t{std::max(repeats, 0)} + 1;
  mixer().catchUp();
  if (music->rendering) {
    if (auto recorded = recordingOf(*song)) {
      if (Synthesizer* live = music->live.load()) live->stop();
      music->recorded.play(std::move(recorded), passes);
    } else {
      music->recorded.stop();
      if (Synthesizer* live = liveSynthesizer()) live->play(*song, passes);
    }
  }
  music->playing = {song, midiMusicTime(), passes};
}

void backend::stopMidiPerformance() {
  if (!music) return;
  mixer().catchUp();
  if (music->rendering) {
    music->recorded.stop();
    if (Synthesizer* live = music->live.load()) live->stop();
  }
  music->playing = {};
}

bool backend::midiPerformancePlaying() {
  if (!music || !music->playing.song) return false;
  const Music::Playing& playing = music->playing;
  const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(midiMusicTime()) -
                                               static_cast<uint32_t>(playing.start));
  return elapsed >= 0 && int64_t{elapsed} < playing.passes * int64_t{playing.song->info.lengthMs};
}

}  // namespace platform
