// Sound effects: one buffer per effect file, filled once at start-up and restarted from its first
// sample on every play. Without a sound output the game runs silent; a missing or damaged file
// silences only its own effect. Nothing here waits for the audio thread.
#include "audio/sound.h"

#include <string>
#include <vector>

#include "audio/wave.h"
#include "platform/sound.h"
#include "platform/trace.h"

const char* const soundEffectFiles[SoundEffectCount] = {
    "data\\BoxHit.wav", "data\\NextLevel.wav", "data\\Boom.wav",  "data\\menu1.wav",
    "data\\vzriv.wav",  "data\\Yes.wav",       "data\\menu2.wav", "data\\voice1.wav",
    "data\\voice2.wav", "data\\voice3.wav",    "data\\hehe.wav",  "data\\gameover.wav",
};

bool soundAvailable = true;
static platform::SoundBuffer* effectBuffers[SoundEffectCount];

static constexpr int kSoundSetupFailed = static_cast<int>(0x80004005u);

int initSound() { return platform::openSoundOutput() ? 0 : kSoundSetupFailed; }

bool loadSound(SoundEffect effect) {
  if (!soundAvailable || effect < 0 || effect >= SoundEffectCount) return false;
  releaseSound(effect);
  std::vector<uint8_t> image;
  if (!platform::readSoundFile(soundEffectFiles[effect], image)) return false;
  const auto chunks = parseWave(image);
  if (!chunks) return false;
  platform::SoundBuffer* buffer = platform::createSoundBuffer(readWaveFormat(chunks->format),
                                                              static_cast<uint32_t>(chunks->samples.size()));
  if (!buffer) return false;
  if (!fillSoundBuffer(buffer, chunks->samples.data(), static_cast<uint32_t>(chunks->samples.size()))) {
    platform::releaseSoundBuffer(buffer);
    return false;
  }
  effectBuffers[effect] = buffer;
  return true;
}

void playSound(SoundEffect effect, bool loop) {
  if (!soundAvailable || effect < 0 || effect >= SoundEffectCount || !effectBuffers[effect]) return;
  platform::playSoundBuffer(effectBuffers[effect], loop);
  platform::traceEvent(std::string("sound ") + soundEffectFiles[effect]);
}

void releaseSound(SoundEffect effect) {
  if (!soundAvailable || effect < 0 || effect >= SoundEffectCount || !effectBuffers[effect]) return;
  platform::releaseSoundBuffer(effectBuffers[effect]);
  effectBuffers[effect] = nullptr;
}

void shutdownSound() {
  if (!soundAvailable) return;
  platform::closeSoundOutput();
}
