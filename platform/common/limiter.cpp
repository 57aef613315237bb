#include "platform/common/limiter.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// A full rise of the gain from 0 to 1 takes about 80 ms; falls before a peak take at most kHold frames.
constexpr float kRelease = 1.0f / 3528.0f;
constexpr float kAttack = 1.0f / Limiter::kHold;

int32_t peakOf(const int32_t* frame) { return std::max(std::abs(frame[0]), std::abs(frame[1])); }

}  // namespace

void Limiter::run(const int32_t* in, int frames, int16_t* out) {
  frames = std::clamp(frames, 0, kMaxFrames);
  int32_t loudest = 0;
  for (int i = 0; i < frames; ++i) loudest = std::max(loudest, peakOf(in + 2 * i));
  if (loudest <= kCeiling && gain_ >= 1.0f && recentQuiet_) {
    for (int i = 0; i < 2 * frames; ++i) out[i] = static_cast<int16_t>(in[i]);
    return;
  }

  // The gain each frame needs on its own, with the block before's last frames in front.
  float target[kHold + kMaxFrames];
  std::copy(recentTarget_, recentTarget_ + kHold, target);
  for (int i = 0; i < frames; ++i) {
    const int32_t peak = peakOf(in + 2 * i);
    target[kHold + i] = peak > kCeiling ? static_cast<float>(kCeiling) / static_cast<float>(peak) : 1.0f;
  }
  // Held: the lowest need within kHold frames either side (as far as this block reaches).
  float gain[kMaxFrames];
  for (int i = 0; i < frames; ++i) {
    const int end = kHold + std::min(frames - 1, i + kHold);
    float lowest = 1.0f;
    for (int k = i; k <= end; ++k) lowest = std::min(lowest, target[k]);
    gain[i] = lowest;
  }
  // Falling ahead of each peak, from the last frame back.
  for (int i = frames - 2; i >= 0; --i) gain[i] = std::min(gain[i], gain[i + 1] + kAttack);
  // Rising slowly after it, from the block before on.
  float g = gain_;
  for (int i = 0; i < frames; ++i) {
    g = std::min(gain[i], g + kRelease);
    gain[i] = g;
    for (int c = 0; c < 2; ++c) {
      const float v = static_cast<float>(in[2 * i + c]) * g;
      out[2 * i + c] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
  }
  gain_ = std::min(g, 1.0f);

  std::copy(target + frames, target + frames + kHold, recentTarget_);
  recentQuiet_ = std::all_of(recentTarget_, recentTarget_ + kHold, [](float t) { return t >= 1.0f; });
}

}  // namespace platform
