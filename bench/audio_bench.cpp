// What the audio costs on the SDL backend, with the game's own data folder:
// - AudioStartup: the sound output, the synthesizer with its soundfont, the twelve effects and
//   the ten MIDI files (what start-up spends before the music starts), then the first track's
//   start, which loads its instruments; with the memory each adds to the process.
// - TrackChange: stopping one track and starting the next, on the game thread.
// - MixOneSecond/N: the mix of one second of audio while track N plays and four effects sound,
//   as a share of one core.
// - CutDown/N: making track N's cut-down soundfont (on the loading thread when the track starts),
//   with the sample data it holds beside what loading its presets whole would hold.
// The game folder is QUORIX_BENCH_GAME_DIR, else the staged one; without either, crafted files
// stand in. SDL_AUDIODRIVER defaults to "dummy" so the figures do not depend on a sound server.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "audio/midi.h"
#include "audio/sound.h"
#include "fixtures.h"
#include "platform/common/midi_synth.h"
#include "platform/common/mixer.h"
#include "platform/common/soundfont.h"
#include "platform/sound.h"

namespace fs = std::filesystem;

namespace {

const char* const kTracks[10] = {"data\\music0.mid", "data\\music1.mid", "data\\music2.mid", "data\\music3.mid",
                                 "data\\music4.mid", "data\\music5.mid", "data\\music6.mid", "data\\music7.mid",
                                 "data\\music8.mid", "data\\music9.mid"};

double rssMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double threadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Crafted stand-ins: twelve half-second effects and ten two-minute tunes.
fs::path craftedGameFolder() {
  static fixtures::TempDir dir("bench-audio");
  std::vector<int16_t> effect;
  for (int i = 0; i < 22050; ++i) effect.insert(effect.end(), {int16_t(i % 2000 - 1000), int16_t(1000 - i % 2000)});
  for (const char* name : soundEffectFiles) {
    std::string file = name;
    std::replace(file.begin(), file.end(), '\\', '/');
    fixtures::writeFile(dir.path() / file, fixtures::wav16(2, 44100, effect));
  }
  for (int t = 0; t < 10; ++t)
    fixtures::writeFile(dir.path() / ("data/music" + std::to_string(t) + ".mid"), fixtures::tune(240));
  return dir.path();
}

fs::path gameFolder() {
  if (const char* dir = std::getenv("QUORIX_BENCH_GAME_DIR"); dir && *dir) return dir;
#ifdef QUORIX_STAGE_DIR
  if (fs::exists(fs::path(QUORIX_STAGE_DIR) / "data/music0.mid")) return QUORIX_STAGE_DIR;
#endif
  return craftedGameFolder();
}

struct Startup {
  double audioMs = 0, firstTrackMs = 0;
  double outputMb = 0, synthMb = 0, effectsMb = 0, audioMb = 0, firstTrackMb = 0, baselineMb = 0;
  int effectsLoaded = 0;
};

// Start-up's audio steps, in its order, once per process.
const Startup& startAudio() {
  static const Startup result = [] {
    setenv("SDL_AUDIODRIVER", std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "dummy", 1);
    fs::current_path(gameFolder());
    Startup s;
    const double rss0 = s.baselineMb = rssMb();
    const auto t0 = std::chrono::steady_clock::now();
    if (initSound() != 0) soundAvailable = false;
    s.outputMb = rssMb() - rss0;
    if (initMidi(-1) != 0) midiAvailable = false;
    s.synthMb = rssMb() - rss0 - s.outputMb;
    for (int e = 0; e < SoundEffectCount; ++e)
      if (soundAvailable) s.effectsLoaded += loadSound(SoundEffect(e));
    s.effectsMb = rssMb() - rss0 - s.outputMb - s.synthMb;
    for (const char* track : kTracks) loadMidi(track);
    s.audioMs = msSince(t0);
    s.audioMb = rssMb() - rss0;
    const auto t1 = std::chrono::steady_clock::now();
    loadMidi(kTracks[0]);
    playMidi(kTracks[0], 100);
    s.firstTrackMs = msSince(t1);
    s.firstTrackMb = rssMb() - rss0;
    return s;
  }();
  return result;
}

void AudioStartup(benchmark::State& state) {
  const Startup& s = startAudio();
  for (auto _ : state) state.SetIterationTime(s.audioMs / 1000.0);
  state.counters["first_track_ms"] = s.firstTrackMs;
  state.counters["output_MB"] = s.outputMb;
  state.counters["synth_MB"] = s.synthMb;
  state.counters["effects_MB"] = s.effectsMb;
  state.counters["audio_MB"] = s.audioMb;
  state.counters["with_first_track_MB"] = s.firstTrackMb;
  state.counters["effects_loaded"] = s.effectsLoaded;
  state.counters["midi"] = midiAvailable;
}
BENCHMARK(AudioStartup)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void TrackChange(benchmark::State& state) {
  startAudio();
  int track = 0;
  for (auto _ : state) {
    track = (track + 1) % 10;
    stopMidi();
    loadMidi(kTracks[track]);
    playMidi(kTracks[track], 100);
  }
  state.counters["added_MB"] = rssMb() - startAudio().baselineMb;
}
BENCHMARK(TrackChange)->Iterations(30)->Unit(benchmark::kMillisecond);

// The mix is pulled here instead of by the device, so its cost can be measured on its own.
void MixOneSecond(benchmark::State& state) {
  startAudio();
  shutdownSound();  // the device stops pulling; the synthesizer still renders into the mixer
  soundAvailable = false;
  const char* track = kTracks[state.range(0)];
  loadMidi(track);
  playMidi(track, 100);
  // Four effects sound through every second; each is restarted as the second begins.
  std::vector<std::unique_ptr<platform::SoundBuffer, void (*)(platform::SoundBuffer*)>> effects;
  std::vector<int16_t> samples(44100 * 2, 1000);
  const platform::WaveFormat format{1, 2, 44100, 176400, 4, 16};
  for (int i = 0; i < 4; ++i) {
    effects.emplace_back(platform::createSoundBuffer(format, 44100 * 4), platform::releaseSoundBuffer);
    platform::writeSoundBuffer(effects.back().get(), reinterpret_cast<const uint8_t*>(samples.data()), 44100 * 4);
  }
  std::vector<int16_t> block(512 * 2);
  double cpuMs = 0;
  for (auto _ : state) {
    const double t = threadCpuMs();
    for (auto& e : effects) platform::playSoundBuffer(e.get(), false);
    for (int frames = 0; frames < 44100; frames += 512) platform::mixer().mix(block.data(), 512);
    benchmark::DoNotOptimize(block.data());
    cpuMs += threadCpuMs() - t;
  }
  // Each iteration mixes 44,032 frames, very nearly one second of audio: its processor time in
  // milliseconds over ten is the share of one core in percent.
  state.counters["core_percent"] = cpuMs / double(state.iterations()) / 10.0;
  stopMidi();
}
BENCHMARK(MixOneSecond)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void CutDown(benchmark::State& state) {
  const char* env = std::getenv("QUORIX_SOUNDFONT");
  const std::string path = env && *env ? env : platform::synth::kDefaultSoundfont;
  std::string error;
  const auto font = platform::soundfont::Soundfont::open(path, error);
  std::string file = gameFolder() / kTracks[state.range(0)];
  std::replace(file.begin(), file.end(), '\\', '/');
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto song = platform::readMidiFile(bytes);
  if (!font || !song) {
    state.SkipWithError(font ? "no such track" : error.c_str());
    return;
  }
  std::shared_ptr<const platform::soundfont::Image> image;
  for (auto _ : state) {
    image = font->cutDown(font->uses(*song));
    benchmark::DoNotOptimize(image.get());
  }
  auto presets = font->uses(*song);
  for (auto& use : presets) use.everyNote = true;
  constexpr double kMb = 1024.0 * 1024.0;
  state.counters["samples_MB"] = double(image->sourceBytes()) / kMb;
  state.counters["whole_presets_MB"] = double(font->cutDown(presets)->sourceBytes()) / kMb;
  state.counters["tables_KB"] = double(image->size() - image->sourceBytes()) / 1024.0;
}
BENCHMARK(CutDown)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
