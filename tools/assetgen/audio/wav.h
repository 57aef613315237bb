// RIFF/WAVE PCM files: the effects are written as 16-bit 44.1 kHz, and the
// speech synthesiser's output is read back through the same chunk walk.
#pragma once
#include <filesystem>

#include "audio/bytes.h"
#include "audio/dsp.h"

namespace assetgen::audio {

// 16-bit PCM image of the sound at kSampleRate (1 or 2 channels), samples rounded
// and held inside ±32767.
Bytes encodeWav(const Sound& sound);
void writeWav(const std::filesystem::path& path, const Sound& sound);

struct DecodedWav {
  Sound sound;
  int sampleRate = 0;
};
// Reads 8- or 16-bit PCM; throws std::runtime_error on anything else or on a
// damaged file (a chunk running past the end is refused, not trusted).
DecodedWav decodeWav(const Bytes& file, const std::string& name);

}  // namespace assetgen::audio
