// The half-band upsampler behind the synthesizer.
#include "platform/common/upsampler.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace platform {

// Computes one side of a symmetric filter, at distances 0.5 to 5.5 from the new sample, so x is
// never zero. Each coefficient serves two samples and counts twice in the sum; dividing by it
// keeps a constant signal's level.
Upsampler::Upsampler() {
  double sum = 0;
  for (int k = 0; k < kHalfTaps; ++k) {
    const double x = k + 0.5;
    const double window = 0.42 + 0.5 * std::cos(M_PI * x / (kHalfTaps + 0.5)) +
                          0.08 * std::cos(2 * M_PI * x / (kHalfTaps + 0.5));
    coefficient_[k] = std::sin(M_PI * x) / (M_PI * x) * window;
    sum += 2 * coefficient_[k];
  }
  for (double& c : coefficient_) c /= sum;
  reset();
}

void Upsampler::reset() { std::fill(std::begin(history_), std::end(history_), 0.0f); }

// frames must not exceed kMaxIn, the room in line after the history. in and out must not overlap,
// since the second channel is read after the first is written.
void Upsampler::run(const float* in, int frames, float* out) {
  constexpr int kKeep = 2 * kHalfTaps;
  for (int ch = 0; ch < 2; ++ch) {
    float line[kKeep + kMaxIn];
    std::copy(history_ + ch * kKeep, history_ + (ch + 1) * kKeep, line);
    for (int i = 0; i < frames; ++i) line[kKeep + i] = in[2 * i + ch];
    for (int i = 0; i < frames; ++i) {
      const int n = i + kHalfTaps;  // the sample kHalfTaps behind the newest
      double between = 0;
      for (int k = 0; k < kHalfTaps; ++k) between += coefficient_[k] * (line[n - k] + line[n + 1 + k]);
      out[4 * i + ch] = line[n];
      out[4 * i + 2 + ch] = static_cast<float>(between);
    }
    // After a block of 5 frames this keeps 7 older samples and the 5 new ones.
    std::copy(line + frames, line + frames + kKeep, history_ + ch * kKeep);
  }
}

}  // namespace platform
