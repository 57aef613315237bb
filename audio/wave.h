// WAV files: finding the format and the samples in a file image, and copying the samples into
// an effect's buffer. Only the image handed in is ever read.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "platform/sound.h"

struct WaveChunks {
  std::span<const uint8_t> format;   // the body of the first "fmt " chunk, 14 bytes or more
  std::span<const uint8_t> samples;  // the body of the first "data" chunk
};

// Walks the chunks of a RIFF/WAVE image from byte 12 up to byte 8 + the RIFF size (or the end of
// the image, if that comes first); bodies of odd size are followed by a pad byte. Fails when the
// image is not RIFF/WAVE, when the first "fmt " body is under 14 bytes, when a chunk runs past
// that end, or when the walk ends before both chunks have been found.
std::optional<WaveChunks> parseWave(std::span<const uint8_t> image);

// The format a "fmt " body states, read from the body's own bytes only. A 14-byte body (the
// oldest form, without bits per sample) takes its sample size from the block alignment.
platform::WaveFormat readWaveFormat(std::span<const uint8_t> formatBody);

// Copies the samples into the buffer; false when any of the three is null or zero, or the copy
// fails.
bool fillSoundBuffer(platform::SoundBuffer* buffer, const uint8_t* samples, uint32_t byteCount);
