// The SDL sound output: one device at 44,100 Hz, 16-bit stereo (SDL converts if the hardware
// differs), whose callback on SDL's audio thread pulls the mix. Its buffer of 512 frames
// (11.6 ms) keeps an effect within about two buffers of the playSound that starts it. While the
// game is in the background nobody plays it, only the music goes on: the device is then opened
// again with a buffer of 4096 frames (93 ms), which wakes the audio thread an eighth as often,
// and the synthesizer takes its cheaper interpolation.
// Music time is the audio the device has pulled; with no device, the tick counter stands in for it.
#include <SDL.h>

#include <cstdio>

#include "platform/clock.h"
#include "platform/common/midi_synth.h"
#include "platform/common/mixer.h"
#include "platform/journal/backend.h"
#include "platform/midi.h"
#include "platform/sdl/backend.h"
#include "platform/sound.h"

namespace {

constexpr int kDeviceFrames = 512;
constexpr int kBackgroundDeviceFrames = 4096;

SDL_AudioDeviceID device = 0;
int deviceFrames = kDeviceFrames;
bool musicFollowsDevice = false;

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

SDL_AudioDeviceID openDevice(int frames) {
  SDL_AudioSpec want{};
  want.freq = platform::kOutputRate;
  want.format = AUDIO_S16SYS;
  want.channels = platform::kOutputChannels;
  want.samples = static_cast<Uint16>(frames);
  want.callback = pullMix;
  const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (opened) SDL_PauseAudioDevice(opened, 0);
  return opened;
}

void foregroundChanged(bool foreground) {
  platform::synth::setBackground(!foreground);
  const int frames = foreground ? kDeviceFrames : kBackgroundDeviceFrames;
  if (!device || frames == deviceFrames) return;
  // The mixer keeps every position and the music its clock; the output resumes where it stopped.
  SDL_CloseAudioDevice(device);
  deviceFrames = frames;
  device = openDevice(frames);
  if (!device) {
    deviceFrames = kDeviceFrames;
    device = openDevice(deviceFrames);
  }
  if (!device) reportNoDevice();
}

}  // namespace

namespace platform::backend {

bool openSoundOutput() {
  if (device) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    reportNoDevice();
    return false;
  }
  deviceFrames = kDeviceFrames;
  device = openDevice(deviceFrames);
  if (!device) {
    reportNoDevice();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  sdl::setForegroundListener(foregroundChanged);
  return true;
}

void closeSoundOutput() {
  if (!device) return;
  sdl::setForegroundListener(nullptr);
  SDL_CloseAudioDevice(device);  // returns once the callback has finished for good
  device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void muteSound(bool on) {
  if (device) SDL_PauseAudioDevice(device, on ? 1 : 0);
}

bool openMidiPerformance() {
  musicFollowsDevice = device != 0;
  return synth::open(musicFollowsDevice, synth::Loading::Background);
}

int32_t midiMusicTime() {
  if (musicFollowsDevice) return static_cast<int32_t>(synth::renderedFrames() * 1000 / kOutputRate);
  return static_cast<int32_t>(tickCount());
}

}  // namespace platform::backend
