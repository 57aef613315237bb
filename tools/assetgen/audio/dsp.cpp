/*
 * Generates, filters and finishes float signals offline, a whole buffer or one sample at a time.
 * Oscillators, filters and the random generator carry state from call to call, so each independent
 * voice or channel needs its own object. The buffer effects build a new, often longer result,
 * while the fades, saturation, trimming and finishing change their argument in place.
 * Level-dependent steps share one peak measurement across channels, and finishing belongs last
 * because it sets the final level.
 */
#include "audio/dsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen::audio {

namespace {
constexpr double kPi = std::numbers::pi;

// Returns a correction that is nonzero only within one phase step of a wrap, rounding off the jump
// there. It runs from -1 to 0 just after the wrap and from 0 to 1 just before it. With dt at 0 and
// t in [0, 1) neither branch runs, so nothing divides by zero.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Takes the maximum over all channels together; a silent or empty sound gives 0, which callers
// must not divide by.
double peakOf(const Sound& s) {
  double peak = 0.0;
  for (const Signal& c : s.channels)
    for (float v : c) peak = std::max(peak, double(std::fabs(v)));
  return peak;
}
}  // namespace

// Rounds to the nearest sample, so 0.01 s gives 441. Seconds must not be negative, because the
// result is unsigned.
std::size_t samplesFor(double seconds) { return std::size_t(std::lround(seconds * kSampleRate)); }
// Note 69 is the 440 Hz reference and fractions are allowed for detuning; 81 gives 880 Hz.
double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

std::uint64_t Rng::next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1Dull;
}
// Keeps the top 53 bits, as many as a double holds exactly, and scales by 2^-53 so the result
// stays below 1.
double Rng::uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
double Rng::bipolar() { return uniform() * 2.0 - 1.0; }

float Osc::next(double hz) {
  // Capping the step at half a cycle also means that a single subtraction is enough to wrap the
  // phase below.
  const double dt = std::clamp(hz / kSampleRate, 0.0, 0.5);
  double v = 0.0;
  switch (shape_) {
    case Shape::Sine: v = std::sin(2.0 * kPi * phase_); break;
    case Shape::Triangle: v = 1.0 - 4.0 * std::fabs(phase_ - 0.5); break;
    // At phase 0 the raw ramp is -1 and the correction -1, so the output is 0, the middle of the
    // jump.
    case Shape::Saw: v = 2.0 * phase_ - 1.0 - polyBlep(phase_, dt); break;
    case Shape::Square: {
      v = phase_ < 0.5 ? 1.0 : -1.0;
      // The square has two edges: the rise at phase 0 is corrected here, and the fall at 0.5 by
      // shifting the phase half a cycle.
      v += polyBlep(phase_, dt);
      v -= polyBlep(std::fmod(phase_ + 0.5, 1.0), dt);
      break;
    }
  }
  phase_ += dt;
  if (phase_ >= 1.0) phase_ -= 1.0;
  return float(v);
}

// Replaces only the coefficients; the sample history stays, so a sweep continues without a
// restart. q must not be 0, and gainDb matters only to the peak and shelf types.
void Biquad::set(Type type, double hz, double q, double gainDb) {
  // Keeps the corner below half the sample rate, where the formulas would otherwise break down.
  hz = std::clamp(hz, 10.0, kSampleRate * 0.49);
  const double w0 = 2.0 * kPi * hz / kSampleRate;
  const double cw = std::cos(w0), sw = std::sin(w0);
  const double alpha = sw / (2.0 * q);
  // Divided by 40, not 20, because the boosted band ends up with gain a squared: 12 dB gives a of
  // about 2 and a gain of about 4.
  const double a = std::pow(10.0, gainDb / 40.0);
  double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  switch (type) {
    case Type::LowPass:
      b0 = (1 - cw) / 2;
      b1 = 1 - cw;
      b2 = (1 - cw) / 2;
      a0 = 1 + alpha;
      a1 = -2 * cw;
      a2 = 1 - alpha;
      break;
    case Type::HighPass:
      b0 = (1 + cw) / 2;
      b1 = -(1 + cw);
      b2 = (1 + cw) / 2;
      a0 = 1 + alpha;
      a1 = -2 * cw;
      a2 = 1 - alpha;
      break;
    case Type::BandPass:
      b0 = alpha;
      b1 = 0;
      b2 = -alpha;
      a0 = 1 + alpha;
      a1 = -2 * cw;
      a2 = 1 - alpha;
      break;
    case Type::Peak:
      b0 = 1 + alpha * a;
      b1 = -2 * cw;
      b2 = 1 - alpha * a;
      a0 = 1 + alpha / a;
      a1 = -2 * cw;
      a2 = 1 - alpha / a;
      break;
    case Type::LowShelf: {
      const double s = 2 * std::sqrt(a) * alpha;
      b0 = a * ((a + 1) - (a - 1) * cw + s);
      b1 = 2 * a * ((a - 1) - (a + 1) * cw);
      b2 = a * ((a + 1) - (a - 1) * cw - s);
      a0 = (a + 1) + (a - 1) * cw + s;
      a1 = -2 * ((a - 1) + (a + 1) * cw);
      a2 = (a + 1) + (a - 1) * cw - s;
      break;
    }
    case Type::HighShelf: {
      const double s = 2 * std::sqrt(a) * alpha;
      b0 = a * ((a + 1) + (a - 1) * cw + s);
      b1 = -2 * a * ((a - 1) + (a + 1) * cw);
      b2 = a * ((a + 1) + (a - 1) * cw - s);
      a0 = (a + 1) - (a - 1) * cw + s;
      a1 = 2 * ((a - 1) - (a + 1) * cw);
      a2 = (a + 1) - (a - 1) * cw - s;
      break;
    }
  }
  // Scaling everything by a0 makes the leading feedback coefficient 1, so process needs no
  // division.
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

float Biquad::process(float x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  // The older value must be shifted before the newer one is overwritten.
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return float(y);
}

// History carries over from earlier calls, so a second signal run through the same object starts
// with the tail of the first.
void Biquad::apply(Signal& s) {
  for (float& v : s) v = process(v);
}

namespace {
class Comb {
 public:
  explicit Comb(std::size_t n) : buf_(n, 0.0f) {}
  // Reads the slot before overwriting it, which makes the delay exactly the buffer length. The
  // low-pass in store_ sits inside the feedback loop, so each pass round loses more treble.
  float process(float in, float feedback, float damp) {
    const float out = buf_[i_];
    store_ = out * (1.0f - damp) + store_ * damp;
    buf_[i_] = in + store_ * feedback;
    if (++i_ == buf_.size()) i_ = 0;
    return out;
  }

 private:
  Signal buf_;
  std::size_t i_ = 0;
  float store_ = 0.0f;
};

class AllPass {
 public:
  explicit AllPass(std::size_t n) : buf_(n, 0.0f) {}
  // Smears the echoes in time to thicken them; b is the value written one buffer length ago.
  float process(float in) {
    const float b = buf_[i_];
    buf_[i_] = in + b * 0.5f;
    if (++i_ == buf_.size()) i_ = 0;
    return b - in;
  }

 private:
  Signal buf_;
  std::size_t i_ = 0;
};
}  // namespace

Sound reverb(const Sound& in, const ReverbSettings& p, double tailSeconds) {
  static constexpr int combTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static constexpr int allPassTuning[4] = {556, 441, 341, 225};
  constexpr int spread = 23;
  const std::size_t n = in.frames() + samplesFor(tailSeconds);
  const Signal& inL = in.channels.at(0);
  const Signal& inR = in.channels.size() > 1 ? in.channels[1] : in.channels[0];
  std::vector<Comb> combL, combR;
  std::vector<AllPass> apL, apR;
  for (int t : combTuning) {
    // The right side's delays are 23 samples longer, so the two tails differ even for a mono
    // input.
    combL.emplace_back(t);
    combR.emplace_back(t + spread);
  }
  for (int t : allPassTuning) {
    apL.emplace_back(t);
    apR.emplace_back(t + spread);
  }
  // Room 0..1 maps to 0.7..0.98; feedback has to stay below 1 for the tail to die away.
  const float feedback = float(p.room * 0.28 + 0.7);
  const float damp = float(p.damp * 0.4);
  const float wet = float(p.wet * 3.0);
  // Width 1 gives wet2 = 0, keeping each tail on its own side; width 0 makes both weights equal
  // and the reverb mono.
  const float wet1 = wet * float(p.width / 2 + 0.5), wet2 = wet * float((1 - p.width) / 2);
  const std::size_t pre = samplesFor(p.preDelayMs / 1000.0);
  Sound out;
  out.channels.assign(2, Signal(n, 0.0f));
  for (std::size_t i = 0; i < n; ++i) {
    const float dl = i < inL.size() ? inL[i] : 0.0f;
    const float dr = i < inR.size() ? inR[i] : 0.0f;
    float x = 0.0f;
    // Testing i >= pre first keeps the unsigned subtraction from wrapping. The right channel is
    // read under the left's bound, so both need equal length.
    if (i >= pre && i - pre < inL.size()) x = (inL[i - pre] + inR[i - pre]) * 0.015f;
    float l = 0.0f, r = 0.0f;
    for (int c = 0; c < 8; ++c) {
      l += combL[c].process(x, feedback, damp);
      r += combR[c].process(x, feedback, damp);
    }
    for (int a = 0; a < 4; ++a) {
      l = apL[a].process(l);
      r = apR[a].process(r);
    }
    out.channels[0][i] = dl + l * wet1 + r * wet2;
    out.channels[1][i] = dr + r * wet1 + l * wet2;
  }
  return out;
}

Sound chorus(const Signal& in, double depthMs, double rateHz, double mix) {
  const double base = 0.018 * kSampleRate, depth = depthMs / 1000.0 * kSampleRate;
  const std::size_t n = in.size() + std::size_t(base + depth + 2);
  // Reads between samples by linear interpolation: position 10.25 takes sample 10 plus a quarter
  // of the step to sample 11. Positions outside the input read as silence.
  auto tap = [&](double pos) -> float {
    if (pos < 0) return 0.0f;
    const std::size_t i = std::size_t(pos);
    const double f = pos - double(i);
    const float a = i < in.size() ? in[i] : 0.0f;
    const float b = i + 1 < in.size() ? in[i + 1] : 0.0f;
    return float(a + (b - a) * f);
  };
  Sound out;
  out.channels.assign(2, Signal(n, 0.0f));
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / kSampleRate;
    const double d1 = base + depth * std::sin(2 * kPi * rateHz * t);
    // A longer delay, another rate and a phase offset keep the second voice from moving in step
    // with the first.
    const double d2 = base * 1.3 + depth * std::sin(2 * kPi * rateHz * 1.27 * t + 1.7);
    const float dry = i < in.size() ? in[i] : 0.0f;
    const float v1 = tap(double(i) - d1), v2 = tap(double(i) - d2);
    out.channels[0][i] = float(dry + mix * (0.8 * v1 + 0.35 * v2));
    out.channels[1][i] = float(dry + mix * (0.8 * v2 + 0.35 * v1));
  }
  return out;
}

Signal resample(const Signal& in, double inRate, double outRate) {
  const double step = inRate / outRate;
  // When the rate drops, the cutoff falls and the kernel widens to match: 44100 to 22050 gives a
  // cutoff of 0.5 and half = 48.
  const double cutoff = std::min(1.0, outRate / inRate);
  const int half = int(std::ceil(24.0 / cutoff));
  const std::size_t n = std::size_t(double(in.size()) / step);
  Signal out(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) * step;
    const long center = long(std::floor(t));
    double acc = 0.0, norm = 0.0;
    for (long k = center - half + 1; k <= center + half; ++k) {
      const double x = t - double(k);
      const double w = 0.42 + 0.5 * std::cos(kPi * x / half) + 0.08 * std::cos(2 * kPi * x / half);
      const double arg = kPi * x * cutoff;
      const double sinc = std::fabs(arg) < 1e-9 ? 1.0 : std::sin(arg) / arg;
      const double h = sinc * w;
      // The weight counts even where the input has no sample, so dividing by norm keeps the level
      // steady inside and treats the outside as silence.
      norm += h;
      if (k >= 0 && std::size_t(k) < in.size()) acc += in[std::size_t(k)] * h;
    }
    out[i] = float(norm != 0.0 ? acc / norm : 0.0);
  }
  return out;
}

void fadeIn(Signal& s, double seconds) {
  const std::size_t n = std::min(s.size(), samplesFor(seconds));
  for (std::size_t i = 0; i < n; ++i) s[i] *= float(0.5 - 0.5 * std::cos(kPi * double(i) / double(n)));
}

void fadeOut(Signal& s, double seconds) {
  const std::size_t n = std::min(s.size(), samplesFor(seconds));
  for (std::size_t i = 0; i < n; ++i) {
    // Counts back from the end, so the very last sample is multiplied by 0. The guard avoids 0/0
    // when only one sample fades.
    const double k = double(i) / double(n > 1 ? n - 1 : 1);
    s[s.size() - 1 - i] *= float(0.5 - 0.5 * std::cos(kPi * k));
  }
}

float adsr(double t, double attack, double decay, double sustain, double release, double noteLength) {
  auto level = [&](double u) {
    if (u < 0) return 0.0;
    if (u < attack) return u / attack;
    if (u < attack + decay) return 1.0 - (1.0 - sustain) * (u - attack) / decay;
    return sustain;
  };
  if (t < noteLength) return float(level(t));
  const double r = t - noteLength;
  if (r >= release) return 0.0f;
  return float(level(noteLength) * (1.0 - r / release));
}

float expDecay(double t, double timeConstant) { return t < 0 ? 0.0f : float(std::exp(-t / timeConstant)); }

void mixInto(Signal& dst, const Signal& src, std::size_t offset, float gain) {
  if (dst.size() < offset + src.size()) dst.resize(offset + src.size(), 0.0f);
  for (std::size_t i = 0; i < src.size(); ++i) dst[offset + i] += src[i] * gain;
}

void saturate(Signal& s, double drive) {
  // Maps an input of 1 back to exactly 1 while lifting quieter samples; drive must not be 0.
  const double norm = 1.0 / std::tanh(drive);
  for (float& v : s) v = float(std::tanh(v * drive) * norm);
}

void trimTail(Sound& s, double thresholdDb, double keepSeconds) {
  // The threshold is relative: a peak of 0.8 at -40 dB gives a limit of 0.008.
  const double limit = peakOf(s) * dbToGain(thresholdDb);
  std::size_t last = 0;
  for (const Signal& c : s.channels)
    for (std::size_t i = c.size(); i-- > last;)
      if (std::fabs(c[i]) > limit) {
        // Later channels search only down to this index, so it ends as the latest loud sample of
        // any channel.
        last = i;
        break;
      }
  const std::size_t keep = std::min(s.frames(), last + samplesFor(keepSeconds));
  for (Signal& c : s.channels) c.resize(keep);
}

void finish(Sound& s, double fadeInSeconds, double fadeOutSeconds, double peakDb) {
  for (Signal& c : s.channels) {
    // One-pole DC blocker: a sound that ends off-centre would click when cut.
    double prevX = 0.0, prevY = 0.0;
    for (float& v : c) {
      const double y = v - prevX + 0.9995 * prevY;
      prevX = v;
      prevY = y;
      v = float(y);
    }
    fadeIn(c, fadeInSeconds);
    fadeOut(c, fadeOutSeconds);
  }
  // Measured after the DC blocker and fades, since both change the peak. One gain for all channels
  // preserves the stereo balance.
  const double peak = peakOf(s);
  if (peak <= 0.0) return;
  const float gain = float(dbToGain(peakDb) / peak);
  for (Signal& c : s.channels)
    for (float& v : c) v *= gain;
}

}  // namespace assetgen::audio
