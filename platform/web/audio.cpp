// Sound in the page. Effects: the game's own mixer, pulled by the page's Web Audio output (a
// script processor asking web_mix for each block), so effects sound as on the desktop. Music:
// each MIDI track is a recording the native synthesizer made at build time (one pass and its
// ring-out); the page plays the recording of the song the game starts, a pass after each pass's
// length as often as the game asks, and stops it when told. The
// music clock is the tick counter, as on a desktop without a sound device, so the game's music
// calls come at the same moments whether or not the page may sound.
#include <emscripten.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/midi_file.h"
#include "platform/common/midi_synth.h"
#include "platform/common/mixer.h"
#include "platform/journal/backend.h"
#include "platform/midi.h"

namespace {

bool outputOpen = false;
bool muted = false;
std::vector<int16_t> block;

struct Playing {
  const platform::MidiSong* song = nullptr;
  int32_t start = 0;
  int64_t passes = 0;
} playing;

std::map<std::string, std::unique_ptr<platform::MidiSong>>& songCache() {
  static auto* cache = new std::map<std::string, std::unique_ptr<platform::MidiSong>>;
  return *cache;
}
std::map<const platform::MidiSong*, std::string>& songNames() {
  static auto* names = new std::map<const platform::MidiSong*, std::string>;
  return *names;
}

// The sound files come after the first picture, in a pack of their own (page.js): until it has
// arrived a sound file not yet there is waited for.
EM_JS(int, pageSoundsPending, (), { return Module.quorixSoundsPending ? (Module.quorixSoundsPending() ? 1 : 0) : 0; });
EM_JS(int, pageOpenSound, (), { return Module.quorixSound ? (Module.quorixSound.open() ? 1 : 0) : 0; });
EM_JS(void, pageCloseSound, (), {
  if (Module.quorixSound) Module.quorixSound.close();
});
EM_JS(void, pageMuteSound, (int on), {
  if (Module.quorixSound) Module.quorixSound.mute(!!on);
});
EM_JS(void, pagePlayMusic, (const char* name, int passes, int passMs), {
  if (Module.quorixSound) Module.quorixSound.music(name ? UTF8ToString(name) : null, passes, passMs);
});

// "data\\music3.mid" -> "music3": the recording's name.
std::string recordingName(const char* path) {
  std::string name = path ? path : "";
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

extern "C" {

// The page's output asks for `frames` stereo frames of the mix; returns where they are.
EMSCRIPTEN_KEEPALIVE int16_t* web_mix(int frames) {
  block.resize(static_cast<size_t>(std::max(frames, 0)) * platform::kOutputChannels);
  if (muted || !outputOpen)
    std::fill(block.begin(), block.end(), int16_t{0});
  else
    platform::mixer().mix(block.data(), frames);
  return block.data();
}

}  // extern "C"

namespace platform {

int32_t midiSongLength(const MidiSong* song) { return song ? static_cast<int32_t>(song->info.lengthMs) : 0; }

}  // namespace platform

namespace platform::backend {

bool readSoundFile(const char* path, std::vector<uint8_t>& bytes) {
  while (!canOpenForReading(path ? path : "") && pageSoundsPending()) emscripten_sleep(10);
  auto file = readWholeFile(path, kMaxSoundFileBytes);
  if (!file) return false;
  bytes = std::move(*file);
  return true;
}

bool openSoundOutput() {
  if (outputOpen) return true;
  outputOpen = pageOpenSound() != 0;
  return outputOpen;
}

void closeSoundOutput() {
  if (!outputOpen) return;
  pagePlayMusic(nullptr, 0, 0);
  pageCloseSound();
  outputOpen = false;
}

void muteSound(bool on) {
  muted = on;
  pageMuteSound(on ? 1 : 0);
}

bool openMidiPerformance() { return outputOpen; }

MidiSong* loadMidiSong(const char* path) {
  const std::string key = path ? path : "";
  auto& cache = songCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();
  auto file = readWholeFile(path, kMaxMidiFileBytes);
  if (!file) return nullptr;
  auto song = std::make_unique<MidiSong>();
  song->bytes = std::move(*file);
  auto info = readMidiFile(song->bytes);
  if (!info) return nullptr;
  song->info = std::move(*info);
  songNames()[song.get()] = recordingName(path);
  return cache.emplace(key, std::move(song)).first->second.get();
}

void playMidiSong(MidiSong* song, int repeats) {
  if (!song) return;
  const int64_t passes = int64_t{std::max(repeats, 0)} + 1;
  playing = {song, midiMusicTime(), passes};
  pagePlayMusic(songNames()[song].c_str(), static_cast<int>(std::min<int64_t>(passes, 1 << 20)),
                static_cast<int>(song->info.lengthMs));
}

void stopMidiPerformance() {
  playing = {};
  pagePlayMusic(nullptr, 0, 0);
}

bool midiPerformancePlaying() {
  if (!playing.song) return false;
  const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(midiMusicTime()) -
                                               static_cast<uint32_t>(playing.start));
  return elapsed >= 0 && int64_t{elapsed} < playing.passes * int64_t{playing.song->info.lengthMs};
}

int32_t midiMusicTime() { return static_cast<int32_t>(tickCount()); }

}  // namespace platform::backend
