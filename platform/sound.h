// Sound output: one 44,100 Hz 16-bit stereo output fed by our own mixer, and the sound buffers
// that hold one effect each. audio/sound.cpp decides what plays; this layer only sounds it.
#pragma once
#include <cstdint>
#include <vector>

namespace platform {

// The sample format of a sound file, as its "fmt " chunk states it.
struct WaveFormat {
  uint16_t formatTag = 0;  // 1: integer PCM
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t averageBytesPerSecond = 0;
  uint16_t blockAlign = 0;  // bytes per frame (all channels of one sample)
  uint16_t bitsPerSample = 0;
};

// One effect's samples, converted once to the output format; it never overlaps itself.
struct SoundBuffer;

// ---- the output, and reading sound files

#include "platform/sound_calls.h"

// ---- sound buffers

// Makes an empty buffer for byteCount bytes of samples in the given format; null when the output
// cannot play that format (PCM, 8 or 16 bits, mono or stereo, 100 to 200,000 Hz). Called by loadSound.
SoundBuffer* createSoundBuffer(const WaveFormat& format, uint32_t byteCount);
// Copies samples into the buffer, converting them to the output format; false when they do not fit
// the buffer or memory runs out. Called by fillSoundBuffer.
bool writeSoundBuffer(SoundBuffer* buffer, const uint8_t* samples, uint32_t byteCount);
// Stops the buffer and plays it from its first sample, once or looping. Called by playSound.
void playSoundBuffer(SoundBuffer* buffer, bool loop);
// Stops and frees the buffer. Called by releaseSound and by loadSound when filling fails.
void releaseSoundBuffer(SoundBuffer* buffer);

}  // namespace platform
