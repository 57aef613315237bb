// The twelve effects as the game's loader and a player meet them: plain 16-bit
// 44.1 kHz PCM, the expected length, a healthy level and no clicks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/bytes.h"
#include "generated.h"

using namespace assetgen_audio_test;

namespace {

struct EffectCase {
  const char* file;
  double minSeconds, maxSeconds;
};

const EffectCase kEffects[] = {
    {"BoxHit.wav", 0.1, 0.5}, {"NextLevel.wav", 0.6, 2.0}, {"Boom.wav", 0.4, 1.5},  {"menu1.wav", 0.02, 0.15},
    {"vzriv.wav", 1.5, 4.5},  {"Yes.wav", 0.3, 1.6},       {"menu2.wav", 0.1, 1.0}, {"voice1.wav", 0.4, 2.0},
    {"voice2.wav", 0.3, 2.0}, {"voice3.wav", 0.3, 2.0},    {"hehe.wav", 0.3, 2.0},  {"gameover.wav", 1.5, 4.0},
};

// Finds the format and data chunks first, then uses their offsets to check the format fields,
// length, peak level and both ends of the sound. Failures that would make later reads meaningless
// are ASSERTs, which leave the function at once.
void checkEffect(const EffectCase& c) {
  const auto b = assetgen::audio::readFileBytes(generated().data / c.file);
  // The least a PCM WAV can take: 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data
  // chunk header.
  ASSERT_GE(b.size(), 44u);
  ASSERT_EQ(0, std::memcmp(b.data(), "RIFF", 4));
  ASSERT_EQ(0, std::memcmp(b.data() + 8, "WAVE", 4));
  EXPECT_EQ(le32(b, 4), b.size() - 8) << "RIFF size";

  // Walk the chunks the way the game's loader does.
  std::size_t pos = 12, fmt = 0, data = 0, dataSize = 0;
  while (pos + 8 <= b.size()) {
    const std::size_t size = le32(b, pos + 4);
    ASSERT_LE(pos + 8 + size, b.size()) << "chunk runs past the end";
    if (!std::memcmp(b.data() + pos, "fmt ", 4)) fmt = pos + 8;
    if (!std::memcmp(b.data() + pos, "data", 4)) data = pos + 8, dataSize = size;
    // Chunks are padded to an even length that their size field leaves out: a body of 3 bytes
    // advances pos by 8 + 3 + 1 = 12.
    pos += 8 + size + (size & 1);
  }
  // Zero means not found; a real chunk body starts at offset 20 at the earliest.
  ASSERT_TRUE(fmt && data);
  const unsigned channels = le16(b, fmt + 2);
  EXPECT_EQ(le16(b, fmt), 1u) << "PCM";
  EXPECT_TRUE(channels == 1 || channels == 2);
  EXPECT_EQ(le32(b, fmt + 4), 44100u);
  EXPECT_EQ(le16(b, fmt + 14), 16u);
  EXPECT_EQ(le16(b, fmt + 12), channels * 2) << "block align";
  EXPECT_EQ(le32(b, fmt + 8), 44100u * channels * 2) << "byte rate";
  ASSERT_EQ(dataSize % (channels * 2), 0u);

  const std::size_t frames = dataSize / (channels * 2);
  const double seconds = double(frames) / 44100.0;
  EXPECT_GE(seconds, c.minSeconds);
  EXPECT_LE(seconds, c.maxSeconds);

  auto sample = [&](std::size_t frame, unsigned ch) {
    // The cast to 16 bits restores the sign: 0xC000 is read as 49152 and becomes -16384.
    return int(std::int16_t(le16(b, data + (frame * channels + ch) * 2)));
  };
  int peak = 0, clipped = 0;
  for (std::size_t i = 0; i < frames; ++i)
    for (unsigned ch = 0; ch < channels; ++ch) {
      const int v = std::abs(sample(i, ch));
      peak = std::max(peak, v);
      clipped += v >= 32767;
    }
  // The two limits let the peak lie between about 16423 and 29204. A silent file gives minus
  // infinity and fails the lower one.
  const double peakDb = 20.0 * std::log10(peak / 32768.0);
  EXPECT_GE(peakDb, -6.0);
  EXPECT_LE(peakDb, -1.0);
  EXPECT_EQ(clipped, 0);
  for (unsigned ch = 0; ch < channels; ++ch) {
    EXPECT_LE(std::abs(sample(0, ch)), 64) << "click at the start";
    EXPECT_LE(std::abs(sample(frames - 1, ch)), 64) << "click at the end";
  }
}

TEST(EffectTest, EachIsCleanPcmOfTheRightLengthAndLevel) {
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE(c.file);
    checkEffect(c);
  }
}

}  // namespace
