// Doubling the synthesizer's rate: the kept samples pass untouched, tones well inside the band
// keep their level, and the block size never shows in the output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/common/upsampler.h"

using platform::Upsampler;

namespace {

// A stereo tone at 22,050 Hz: left a sine of `hz`, right its negative.
std::vector<float> tone(double hz, int frames) {
  std::vector<float> in(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    in[2 * size_t(i)] = float(0.5 * std::sin(2 * M_PI * hz * i / 22050));
    in[2 * size_t(i) + 1] = -in[2 * size_t(i)];
  }
  return in;
}

std::vector<float> upsample(const std::vector<float>& in, const std::vector<int>& blocks) {
  Upsampler up;
  std::vector<float> out(in.size() * 2);
  size_t at = 0;
  for (size_t b = 0; at < in.size() / 2; ++b) {
    const int n = std::min<int>(blocks[b % blocks.size()], int(in.size() / 2 - at));
    up.run(in.data() + 2 * at, n, out.data() + 4 * at);
    at += size_t(n);
  }
  return out;
}

}  // namespace

TEST(Upsampler, BlocksOfAnySizeGiveTheSameOutput) {
  const std::vector<float> in = tone(441, 3000);
  const std::vector<float> whole = upsample(in, {1024});
  for (const std::vector<int>& blocks : {std::vector<int>{1}, {7, 300}, {257, 1, 1024, 13}}) {
    EXPECT_EQ(upsample(in, blocks), whole);
  }
}

TEST(Upsampler, KeepsEverySampleAndTheLevelOfTonesInTheBand) {
  const int lag = Upsampler::kHalfTaps;
  for (double hz : {100.0, 1000.0, 5000.0, 8000.0}) {
    SCOPED_TRACE(hz);
    const std::vector<float> in = tone(hz, 4000);
    const std::vector<float> out = upsample(in, {512});
    double peak = 0;
    for (int i = 100; i < 3900; ++i) {
      // Output frame 2i is input frame i - lag, unchanged.
      ASSERT_EQ(out[4 * size_t(i)], in[2 * size_t(i - lag)]);
      ASSERT_EQ(out[4 * size_t(i) + 1], in[2 * size_t(i - lag) + 1]);
      // The frames between stand on the same sine, half a step on.
      const double expected = 0.5 * std::sin(2 * M_PI * hz * (i - lag + 0.5) / 22050);
      EXPECT_NEAR(out[4 * size_t(i) + 2], expected, hz <= 5000 ? 0.005 : 0.03);
      peak = std::max(peak, std::abs(double(out[4 * size_t(i) + 2])));
    }
    EXPECT_NEAR(peak, 0.5, 0.03);
  }
}
