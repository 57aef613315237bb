/*
 * Splits a WAV image into its format and sample bodies, decodes the format's little-endian fields,
 * and hands the samples to a platform buffer. parseWave returns views into the caller's image, not
 * copies, so the image must outlive them.
 */
#include "audio/wave.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// 2 + 2 + 4 + 4 + 2 bytes.
constexpr size_t kMinFormatBody = 14;  // format tag, channels, rate, bytes per second, block alignment

}  // namespace

std::optional<WaveChunks> parseWave(std::span<const uint8_t> image) {
  if (image.size() < 12) return std::nullopt;
  const uint8_t* base = image.data();
  if (std::memcmp(base, "RIFF", 4) != 0 || std::memcmp(base + 8, "WAVE", 4) != 0) return std::nullopt;
  // Nothing at or past byte 8 + RIFF size is looked at, nor anything past the image.
  const uint64_t end = std::min<uint64_t>(uint64_t{8} + le32(base + 4), image.size());

  std::optional<std::span<const uint8_t>> format, samples;
  uint64_t at = 12;
  while (at < end) {
    if (end - at < 8) return std::nullopt;
    const uint8_t* header = base + at;
    const uint64_t bodySize = le32(header + 4);
    const uint64_t bodyStart = at + 8;
    // Compared with the bytes left; the header test above keeps bodyStart from passing end, so the
    // subtraction cannot wrap.
    if (bodySize > end - bodyStart) return std::nullopt;
    const std::span<const uint8_t> body = image.subspan(bodyStart, bodySize);
    if (!format && std::memcmp(header, "fmt ", 4) == 0) {
      if (bodySize < kMinFormatBody) return std::nullopt;
      format = body;
    } else if (!samples && std::memcmp(header, "data", 4) == 0) {
      samples = body;
    }
    // Returns as soon as both are found, in either order, so later chunks are not checked.
    if (format && samples) return WaveChunks{*format, *samples};
    // A 5-byte body starting at 20 puts the next header at 26, a 16-byte one at 36.
    at = bodyStart + bodySize + (bodySize & 1);
  }
  return std::nullopt;
}

platform::WaveFormat readWaveFormat(std::span<const uint8_t> body) {
  platform::WaveFormat f;
  if (body.size() < kMinFormatBody) return f;
  const uint8_t* p = body.data();
  f.formatTag = le16(p);
  f.channels = le16(p + 2);
  f.samplesPerSecond = le32(p + 4);
  f.averageBytesPerSecond = le32(p + 8);
  f.blockAlign = le16(p + 12);
  // A shorter body with block alignment 4 and 2 channels gives 4 / 2 * 8 = 16 bits; with 0
  // channels the field keeps its initial value.
  if (body.size() >= 16)
    f.bitsPerSample = le16(p + 14);
  else if (f.channels != 0)
    f.bitsPerSample = static_cast<uint16_t>(f.blockAlign / f.channels * 8);
  return f;
}

bool fillSoundBuffer(platform::SoundBuffer* buffer, const uint8_t* samples, uint32_t byteCount) {
  // An empty "data" chunk passes parseWave and is refused here.
  if (!buffer || !samples || byteCount == 0) return false;
  return platform::writeSoundBuffer(buffer, samples, byteCount);
}
