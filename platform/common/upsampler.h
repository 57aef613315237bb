// The synthesizer's half-rate output doubled to the output rate.
#pragma once

namespace platform {

// Doubles the rate of interleaved stereo for the synthesizer, which renders at half the output
// rate: every input sample is kept and a windowed-sinc half-band filter supplies the one between.
// The output lags the input by kHalfTaps input frames; blocks of any size join seamlessly.
class Upsampler {
 public:
  static constexpr int kHalfTaps = 6;
  static constexpr int kMaxIn = 1024;  // frames per run

  Upsampler();
  void reset();
  // in: `frames` stereo frames; out: 2 * frames stereo frames.
  void run(const float* in, int frames, float* out);

 private:
  double coefficient_[kHalfTaps];
  float history_[2 * 2 * kHalfTaps];
};

}  // namespace platform
