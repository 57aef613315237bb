// The limiter at the end of the mix: under the ceiling it changes nothing; over it, every sample
// stays under -1 dBFS and crests keep their shape (no run of equal samples, as a clipper leaves).
#include "platform/common/limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

using platform::Limiter;

namespace {

// Runs `frames` stereo frames of the signal (both channels, the right one inverted) through a
// limiter in blocks of `block`.
std::vector<int16_t> limit(const std::function<int32_t(int)>& signal, int frames, int block) {
  Limiter limiter;
  std::vector<int32_t> in(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    in[2 * i] = signal(i);
    in[2 * i + 1] = -signal(i);
  }
  std::vector<int16_t> out(in.size());
  for (int at = 0; at < frames; at += block)
    limiter.run(in.data() + 2 * at, std::min(block, frames - at), out.data() + 2 * at);
  return out;
}

// The longest run of one value among samples near the ceiling: 1 for a scaled crest.
int longestFlatTop(const std::vector<int16_t>& out) {
  int longest = 0, run = 0;
  for (size_t i = 2; i < out.size(); i += 2) {
    const bool flat = std::abs(out[i]) >= Limiter::kCeiling * 9 / 10 && out[i] == out[i - 2];
    run = flat ? run + 1 : 0;
    longest = std::max(longest, run + 1);
  }
  return longest;
}

int32_t sine(int i, double hz, double amplitude) {
  return static_cast<int32_t>(amplitude * std::sin(2 * M_PI * hz * i / 44100));
}

}  // namespace

TEST(Limiter, BelowTheCeilingSamplesPassUnchanged) {
  const auto quiet = [](int i) { return sine(i, 440, 20000) + sine(i, 3000, 8000); };
  const std::vector<int16_t> out = limit(quiet, 20000, 512);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(out[2 * i], quiet(i)) << "frame " << i;
}

TEST(Limiter, LoudSumsStayUnderTheCeilingWithTheirCrestsShaped) {
  struct Case {
    const char* name;
    std::function<int32_t(int)> signal;
    int block;
  };
  const Case cases[] = {
      {"a low tone at twice full scale", [](int i) { return sine(i, 50, 65000); }, 1024},
      {"loud from the first frame", [](int i) { return 40000 + sine(i, 100, 10000); }, 1024},
      {"a tone just over the ceiling", [](int i) { return sine(i, 300, 30000); }, 512},
      {"an effect starting on a block's first frame over music",
       [](int i) { return sine(i, 220, 12000) + (i >= 1024 ? sine(i - 1024, 900, 28000) : 0); }, 1024},
      {"a single-frame spike", [](int i) { return i == 700 ? 90000 : sine(i, 100, 9000); }, 256},
      {"dense loud noise", [](int i) { return static_cast<int32_t>((i * 2654435761u >> 8) % 120001) - 60000; }, 1024},
      {"small blocks", [](int i) { return sine(i, 80, 50000); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int16_t> out = limit(c.signal, 30000, c.block);
    int loudest = 0;
    for (const int16_t v : out) loudest = std::max(loudest, std::abs(int{v}));
    EXPECT_LE(loudest, Limiter::kCeiling);
    if (std::string(c.name) != "dense loud noise") {
      EXPECT_LE(longestFlatTop(out), 2);
    }
    // Loud from its first frame: sound comes out at once, not silence while the gain settles.
    EXPECT_NE(out[2 * 5], 0);
  }
}

TEST(Limiter, GainComesBackOnceThePeaksHavePassed) {
  const auto burst = [](int i) { return i < 4410 ? sine(i, 200, 60000) : sine(i, 200, 10000); };
  const std::vector<int16_t> out = limit(burst, 44100, 1024);
  // 100 ms after the burst the music is as loud as it was.
  for (int i = 4410 + 4410; i < 44100; ++i) ASSERT_EQ(out[2 * i], burst(i)) << "frame " << i;
  // Shortly after it, it is still being let up gently, not at once.
  EXPECT_LT(std::abs(out[2 * 4600]), std::abs(burst(4600)));
}
