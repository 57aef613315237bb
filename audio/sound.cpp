// Sound effects. Until the mixer exists an effect "plays" by being reported to the trace.
#include "audio/sound.h"

#include "platform/trace.h"

const char* const soundEffectFiles[SoundEffectCount] = {
    "data\\BoxHit.wav", "data\\NextLevel.wav", "data\\Boom.wav",   "data\\menu1.wav",
    "data\\vzriv.wav",  "data\\Yes.wav",       "data\\menu2.wav",  "data\\voice1.wav",
    "data\\voice2.wav", "data\\voice3.wav",    "data\\hehe.wav",   "data\\gameover.wav",
};

bool soundAvailable = true;
static bool effectLoaded[SoundEffectCount];

int initSound() { return 0; }

bool loadSound(SoundEffect effect) {
  effectLoaded[effect] = true;
  return true;
}

void playSound(SoundEffect effect, bool) {
  if (!soundAvailable || !effectLoaded[effect]) return;
  platform::traceEvent(std::string("sound ") + soundEffectFiles[effect]);
}

void releaseSound(SoundEffect effect) { effectLoaded[effect] = false; }

void shutdownSound() {}
