// The limiter at the end of the mix: music and effects add up past full scale at the densest
// moments (a landing, a burst of rows and a cheering voice on one tick over loud music, a blast),
// and the sum is brought under a ceiling of -1 dBFS by a gain that stays smooth instead of by
// clipping. Below the ceiling it does nothing at all: the samples pass unchanged.
//
// It adds no delay. It looks ahead only within the block it is given (the mixer's chunks): the
// gain holds its lowest value for kHold frames either side of a peak, so a waveform's crest is
// scaled, never flattened; it falls ahead of a peak over up to kHold frames and rises again over
// about 80 ms once the peaks have passed. A peak at the very start of a block, which the blocks
// before could not see coming, gets a faster fall; the ceiling holds there too.
#pragma once
#include <cstdint>

namespace platform {

class Limiter {
 public:
  static constexpr int32_t kCeiling = 29000;  // -1.06 dBFS of 16 bits
  static constexpr int kHold = 64;            // frames, about 1.5 ms
  static constexpr int kMaxFrames = 1024;     // per call

  // in: `frames` interleaved stereo frames of the sum, any size; out: the limited 16-bit frames.
  void run(const int32_t* in, int frames, int16_t* out);
  // The gain the last frame got (1 when idle).
  float gain() const { return gain_; }

 private:
  float gain_ = 1.0f;  // the gain of the last frame of the block before
  // The target gains of the block before's last kHold frames (1: no frame there needed less).
  float recentTarget_[kHold] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  bool recentQuiet_ = true;  // all of those are 1
};

}  // namespace platform
