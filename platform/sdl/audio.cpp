// The SDL sound output: one device at 44,100 Hz, 16-bit stereo (SDL converts if the hardware
// differs), whose callback on SDL's audio thread pulls the mix. Its buffer of 1024 frames
// (23 ms) keeps an effect within about two buffers of the playSound that starts it. While the
// game is in the background nobody plays it, only the music goes on: the device is then opened
// again with a buffer of 4096 frames (93 ms), which wakes the audio thread a quarter as often,
// and the synthesizer takes its cheaper interpolation.
//
// An open device is a thread woken for every buffer even when it plays silence. Once nothing has
// sounded for a second (no effect playing, no music), the device is closed; the next sound
// opens it again. Opening and closing wait on the sound system (a close waits for the audio
// thread's last buffer), so they run on a thread of their own and the game never waits for them;
// the first device is opened at start-up, where whether there is sound at all is decided.
// Music time is the audio the device has pulled; with no device, the tick counter stands in for it.
#include <SDL.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/common/midi_synth.h"
#include "platform/common/mixer.h"
#include "platform/journal/backend.h"
#include "platform/midi.h"
#include "platform/sdl/backend.h"
#include "platform/sound.h"

namespace {

constexpr int kDeviceFrames = 1024;
constexpr int kBackgroundDeviceFrames = 4096;
constexpr Uint32 kIdleCloseMs = 1000;

// The player hears nothing: say so, once, rather than play silent without a word.
void reportNoDevice() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "Quorix: no sound device (%s): the game plays silent\n", SDL_GetError());
}

void SDLCALL pullMix(void*, Uint8* stream, int length) {
  platform::mixer().mix(reinterpret_cast<int16_t*>(stream), length / (2 * platform::kOutputChannels));
}

SDL_AudioDeviceID openDevice(int frames, bool paused) {
  SDL_AudioSpec want{};
  want.freq = platform::kOutputRate;
  want.format = AUDIO_S16SYS;
  want.channels = platform::kOutputChannels;
  want.samples = static_cast<Uint16>(frames);
  want.callback = pullMix;
  const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (opened) SDL_PauseAudioDevice(opened, paused ? 1 : 0);
  return opened;
}

// What the device should be: open or not, with which buffer, paused or playing. The game thread
// says what it wants; the keeper's thread makes the device so.
struct Wanted {
  bool open = false;
  int frames = kDeviceFrames;
  bool paused = false;
  bool operator==(const Wanted&) const = default;
};

class Keeper {
 public:
  // Opens the first device on the caller's thread; false when there is none.
  bool start(int frames) {
    wanted_ = {true, frames, false};
    device_ = openDevice(frames, false);
    if (!device_) return false;
    have_ = wanted_;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
  }

  // Closes the device and ends the thread; returns once the callback has finished for good.
  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  // Changes what the game thread wants of the device; the keeper acts only on a difference.
  template <class Change>
  void want(Change change) {
    {
      std::lock_guard lock(mutex_);
      Wanted next = wanted_;
      change(next);
      if (next == wanted_) return;
      wanted_ = next;
    }
    changed_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || wanted_ != have_; });
      if (stopping_) return;
      const Wanted next = wanted_;
      lock.unlock();
      apply(next);
      lock.lock();
      have_ = next;
    }
  }

  // Only this thread touches the device while it runs.
  void apply(const Wanted& next) {
    if (device_ && (!next.open || next.frames != have_.frames)) {
      // The mixer keeps every position and the music its clock; the output resumes where it stopped.
      SDL_CloseAudioDevice(device_);
      device_ = 0;
    }
    if (next.open && !device_) {
      device_ = openDevice(next.frames, next.paused);
      if (!device_ && next.frames != kDeviceFrames) device_ = openDevice(kDeviceFrames, next.paused);
      if (!device_) reportNoDevice();
    } else if (device_ && next.paused != have_.paused) {
      SDL_PauseAudioDevice(device_, next.paused ? 1 : 0);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Wanted wanted_;          // what the game thread last asked for
  Wanted have_;            // what the device was last made; the keeper's thread's
  bool stopping_ = false;  // under mutex_
  SDL_AudioDeviceID device_ = 0;
  std::thread thread_;
};

Keeper keeper;
bool outputOpen = false;
bool musicFollowsDevice = false;
Uint32 lastSounding = 0;

void foregroundChanged(bool foreground) {
  platform::synth::setBackground(!foreground);
  keeper.want([&](Wanted& w) { w.frames = foreground ? kDeviceFrames : kBackgroundDeviceFrames; });
}

// An effect has just started: the device opens now rather than at the next look.
void effectStarted() {
  lastSounding = SDL_GetTicks();
  keeper.want([](Wanted& w) { w.open = true; });
}

}  // namespace

namespace sdl {

void keepSoundOutput() {
  if (!outputOpen) return;
  const Uint32 now = SDL_GetTicks();
  if (platform::mixer().playing() || platform::backend::midiPerformancePlaying()) lastSounding = now;
  keeper.want([&](Wanted& w) { w.open = now - lastSounding < kIdleCloseMs; });
}

}  // namespace sdl

namespace platform::backend {

bool openSoundOutput() {
  if (outputOpen) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    reportNoDevice();
    return false;
  }
  if (!keeper.start(kDeviceFrames)) {
    reportNoDevice();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  outputOpen = true;
  lastSounding = SDL_GetTicks();
  sdl::setForegroundListener(foregroundChanged);
  mixer().setStarted(effectStarted);
  return true;
}

void closeSoundOutput() {
  if (!outputOpen) return;
  sdl::setForegroundListener(nullptr);
  mixer().setStarted(nullptr);
  keeper.stop();
  outputOpen = false;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void muteSound(bool on) {
  if (!outputOpen) return;
  keeper.want([&](Wanted& w) { w.paused = on; });
}

bool openMidiPerformance() {
  musicFollowsDevice = outputOpen;
  return synth::open(musicFollowsDevice, synth::Loading::Background);
}

int32_t midiMusicTime() {
  if (musicFollowsDevice) return static_cast<int32_t>(synth::renderedFrames() * 1000 / kOutputRate);
  return static_cast<int32_t>(tickCount());
}

}  // namespace platform::backend
