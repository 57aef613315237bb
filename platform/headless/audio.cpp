// The headless sound output: no device and no audio thread. Music time is the virtual tick
// counter. Nothing is heard; when QUORIX_AUDIO_OUT names a file, the mix is rendered on the game
// thread, in step with virtual time, into that file as a 44,100 Hz 16-bit stereo WAV, catching
// up before every change to what sounds and when the output closes or the program ends.
// The steps "Sound" and "MIDI" (headless::failStep) make the output or the synthesizer fail.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/common/midi_synth.h"
#include "platform/common/mixer.h"
#include "platform/headless/headless.h"
#include "platform/journal/backend.h"
#include "platform/midi.h"
#include "platform/sound.h"

namespace {

bool outputOpen = false;

struct WavWriter {
  std::FILE* file = nullptr;
  uint32_t startTick = 0;
  uint64_t frames = 0;
} wav;

void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void writeHeader() {
  const uint64_t dataBytes64 = wav.frames * 4;
  const uint32_t dataBytes = dataBytes64 > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(dataBytes64);
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0,   0,
                   1,   0,   2,   0,   0, 0, 0, 0, 0,   0,   0,   0,   4,   0,   16,  0,   'd', 'a', 't', 'a'};
  putLe32(h + 4, 36 + dataBytes);
  putLe32(h + 24, platform::kOutputRate);
  putLe32(h + 28, platform::kOutputRate * 4);
  putLe32(h + 40, dataBytes);
  std::fseek(wav.file, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, wav.file);
  std::fseek(wav.file, 0, SEEK_END);
}

// Renders the mix up to the present virtual time.
void catchUp() {
  if (!wav.file) return;
  const uint64_t target = uint64_t{platform::backend::tickCount() - wav.startTick} * platform::kOutputRate / 1000;
  std::vector<int16_t> block(4096 * platform::kOutputChannels);
  while (wav.frames < target) {
    const int n = static_cast<int>(std::min<uint64_t>(target - wav.frames, 4096));
    platform::mixer().mix(block.data(), n);
    std::fwrite(block.data(), sizeof(int16_t), static_cast<size_t>(n) * platform::kOutputChannels, wav.file);
    wav.frames += static_cast<uint64_t>(n);
  }
}

void finishWav() {
  if (!wav.file) return;
  catchUp();
  writeHeader();
  std::fclose(wav.file);
  wav.file = nullptr;
  platform::mixer().setCatchUp(nullptr);
}

void startWav(const char* path) {
  wav.file = std::fopen(path, "wb");
  if (!wav.file) {
    std::fprintf(stderr, "quorix: cannot write the sound to %s: %s\n", path, std::strerror(errno));
    return;
  }
  wav.startTick = platform::backend::tickCount();
  wav.frames = 0;
  writeHeader();
  platform::mixer().setCatchUp(catchUp);
  static bool registered = false;
  if (!registered) std::atexit(finishWav);  // game-script may end without the game's quit
  registered = true;
}

}  // namespace

namespace platform::backend {

bool openSoundOutput() {
  if (headless::stepFails("Sound")) return false;
  if (outputOpen) return true;
  outputOpen = true;
  const char* out = std::getenv("QUORIX_AUDIO_OUT");
  if (out && *out) startWav(out);
  return true;
}

void closeSoundOutput() {
  finishWav();
  outputOpen = false;
}

void muteSound(bool) {}

bool openMidiPerformance() {
  if (headless::stepFails("MIDI")) return false;
  return synth::open(wav.file != nullptr);
}

int32_t midiMusicTime() { return static_cast<int32_t>(tickCount()); }

}  // namespace platform::backend
