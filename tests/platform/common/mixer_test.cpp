// The mixer: which formats a buffer takes, how samples are converted once at load, and how the
// mix restarts, overlaps and clips effects. Each test mixes on a mixer of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/common/mixer.h"
#include "tests/audio/fixtures.h"

using namespace fixtures;
using platform::Mixer;
using platform::SoundBuffer;
using platform::WaveFormat;

namespace {

WaveFormat pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  return {1, channels, rate, rate * channels * bits / 8, uint16_t(channels * bits / 8), bits};
}

// A filled buffer that plays the given interleaved stereo samples.
SoundBuffer stereo(std::vector<int16_t> samples) {
  SoundBuffer b;
  b.format = pcm(2, 44100, 16);
  b.samples = std::move(samples);
  return b;
}

std::vector<int16_t> mixFrames(Mixer& m, int frames) {
  std::vector<int16_t> out(size_t(frames) * 2, 12345);
  m.mix(out.data(), frames);
  return out;
}

}  // namespace

TEST(OutputFormat, TakesPcmEightOrSixteenBitsMonoOrStereo) {
  struct Case {
    const char* name;
    WaveFormat format;
    bool playable;
  };
  WaveFormat misaligned = pcm(2, 44100, 16);
  misaligned.blockAlign = 3;
  WaveFormat floats = pcm(2, 44100, 16);
  floats.formatTag = 3;
  const Case cases[] = {
      {"16-bit stereo 44.1 kHz", pcm(2, 44100, 16), true},
      {"8-bit mono 11 kHz", pcm(1, 11025, 8), true},
      {"16-bit mono 48 kHz", pcm(1, 48000, 16), true},
      {"lowest rate", pcm(1, 100, 8), true},
      {"highest rate", pcm(2, 200000, 16), true},
      {"rate below 100 Hz", pcm(1, 99, 8), false},
      {"rate above 200 kHz", pcm(1, 200001, 16), false},
      {"24 bits", pcm(2, 44100, 24), false},
      {"three channels", pcm(3, 44100, 16), false},
      {"no channels", pcm(0, 44100, 16), false},
      {"block alignment that does not match", misaligned, false},
      {"not integer PCM", floats, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::outputCanPlay(c.format), c.playable);
  }
}

TEST(ConvertToOutput, GivesStereoSixteenBitsAtTheOutputRate) {
  struct Case {
    const char* name;
    WaveFormat format;
    Bytes samples;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      {"16-bit stereo passes unchanged", pcm(2, 44100, 16), samples16({1, -2, 32767, -32768}), {1, -2, 32767, -32768}},
      {"mono is doubled", pcm(1, 44100, 16), samples16({100, -100}), {100, 100, -100, -100}},
      {"8 bits are unsigned around 128", pcm(1, 44100, 8), Bytes{0, 128, 255}, {-32768, -32768, 0, 0, 32512, 32512}},
      {"trailing partial frame dropped", pcm(2, 44100, 16), samples16({5, 6}) + Bytes{9, 9, 9}, {5, 6}},
      {"half rate is interpolated",
       pcm(1, 22050, 16),
       samples16({0, 1000, -1000}),
       {0, 0, 500, 500, 1000, 1000, 0, 0, -1000, -1000}},
      {"double rate drops every other frame",
       pcm(1, 88200, 16),
       samples16({10, 20, 30, 40, 50}),
       {10, 10, 30, 30, 50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::convertToOutput(c.format, c.samples.data(), c.samples.size()), c.expected);
  }
}

// While no output is to play the mix (a replay without sound) a write only holds the samples: it
// answers as a converting write does, and once the mix is heard the buffer sounds the same.
TEST(Mixer, WritesUnheardAnswerAndLaterSoundAsConvertingOnes) {
  struct Case {
    const char* name;
    WaveFormat format;
    Bytes samples;
    uint32_t written;
    bool accepted;
  };
  const Case cases[] = {
      {"16-bit stereo", pcm(2, 44100, 16), samples16({1, -2, 3, -4}), 8, true},
      {"8-bit mono at half rate", pcm(1, 22050, 8), Bytes{0, 128, 255}, 3, true},
      {"trailing partial frame", pcm(2, 44100, 16), samples16({5, 6}) + Bytes{9, 9, 9}, 7, true},
      {"less than a frame", pcm(2, 44100, 16), samples16({5, 6}), 3, false},
  };
  platform::Mixer& m = platform::mixer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.setHeard(true);
    SoundBuffer* converted = platform::createSoundBuffer(c.format, uint32_t(c.samples.size()));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(platform::writeSoundBuffer(converted, c.samples.data(), c.written), c.accepted);

    m.setHeard(false);
    SoundBuffer* held = platform::createSoundBuffer(c.format, uint32_t(c.samples.size()));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(platform::writeSoundBuffer(held, c.samples.data(), c.written), c.accepted);
    EXPECT_TRUE(held->samples.empty());
    m.setHeard(true);
    EXPECT_EQ(held->samples, converted->samples);
    EXPECT_TRUE(held->held.empty());

    platform::releaseSoundBuffer(converted);
    platform::releaseSoundBuffer(held);
  }
}

TEST(Mixer, PlayRestartsFromTheFirstSample) {
  Mixer m;
  SoundBuffer b = stereo({1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6});
  m.add(&b);
  m.restart(&b, false);
  EXPECT_EQ(mixFrames(m, 3), (std::vector<int16_t>{1, 1, 2, 2, 3, 3}));
  m.restart(&b, false);  // while still sounding: cut off, from the start again
  EXPECT_EQ(mixFrames(m, 4), (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 4, 4}));
  EXPECT_EQ(mixFrames(m, 4), (std::vector<int16_t>{5, 5, 6, 6, 0, 0, 0, 0}));
  EXPECT_FALSE(b.playing);
  EXPECT_EQ(mixFrames(m, 2), (std::vector<int16_t>{0, 0, 0, 0}));
}

TEST(Mixer, DifferentEffectsSoundTogether) {
  Mixer m;
  SoundBuffer a = stereo({100, -100, 100, -100});
  SoundBuffer b = stereo({10, 20, 30, 40, 50, 60});
  m.add(&a);
  m.add(&b);
  m.restart(&a, false);
  m.restart(&b, false);
  EXPECT_EQ(mixFrames(m, 4), (std::vector<int16_t>{110, -80, 130, -60, 50, 60, 0, 0}));
}

TEST(Mixer, LimitsInsteadOfWrappingOrClipping) {
  Mixer m;
  SoundBuffer a = stereo({30000, -30000, 20000, -20000});
  SoundBuffer b = stereo({30000, -30000, 12767, -12768});
  m.add(&a);
  m.add(&b);
  m.restart(&a, false);
  m.restart(&b, false);
  const std::vector<int16_t> out = mixFrames(m, 2);
  // Both frames are over full scale: each keeps its sign, under the ceiling, the louder lower.
  EXPECT_GT(out[0], 0);
  EXPECT_LT(out[1], 0);
  for (const int16_t v : out) EXPECT_LE(std::abs(v), platform::Limiter::kCeiling);
  EXPECT_GE(out[0], out[2]);
}

TEST(Mixer, LoopingWrapsAroundAndReleasedBuffersFallSilent) {
  Mixer m;
  SoundBuffer b = stereo({1, 1, 2, 2});
  m.add(&b);
  m.restart(&b, true);
  EXPECT_EQ(mixFrames(m, 5), (std::vector<int16_t>{1, 1, 2, 2, 1, 1, 2, 2, 1, 1}));
  m.remove(&b);
  EXPECT_EQ(mixFrames(m, 2), (std::vector<int16_t>{0, 0, 0, 0}));
}

namespace {
bool loudMusic(float* out, int frames) {
  for (int i = 0; i < frames * 2; ++i) out[i] = (i % 2) ? -0.9f : 0.9f;
  return true;
}
}  // namespace

TEST(Mixer, MusicAndEffectsShareTheLimit) {
  Mixer m;
  m.setMusicSource(loudMusic);
  SoundBuffer b = stereo({10000, -10000, -1000, 1000});
  m.add(&b);
  m.restart(&b, false);
  // 0.9 of full scale is 29491, over the ceiling by itself; the effect pushes the first frame
  // further. One gain for the whole crest: the frames keep their order of loudness.
  const std::vector<int16_t> out = mixFrames(m, 3);
  for (const int16_t v : out) EXPECT_LE(std::abs(v), platform::Limiter::kCeiling);
  EXPECT_LT(out[2], out[4]);
  EXPECT_EQ(out[2], -out[3]);
}

TEST(Mixer, MixesLongRequestsInPieces) {
  // The SDL device may ask for more frames than the mixer's chunk; nothing may be lost between.
  Mixer m;
  std::vector<int16_t> ramp;
  for (int i = 0; i < 3000; ++i) ramp.insert(ramp.end(), {int16_t(i), int16_t(-i)});
  SoundBuffer b = stereo(ramp);
  m.add(&b);
  m.restart(&b, false);
  const std::vector<int16_t> out = mixFrames(m, 3000);
  EXPECT_EQ(out, ramp);
}
