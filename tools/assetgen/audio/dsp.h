// Signal building blocks for the sound effects: oscillators, noise, envelopes,
// filters, delay effects and resampling. Everything works on float signals at
// 44.1 kHz and is deterministic: noise comes from a seeded generator, never from
// the clock.
#pragma once
#include <cstdint>
#include <vector>

namespace assetgen::audio {

constexpr int kSampleRate = 44100;
using Signal = std::vector<float>;

// One mono or stereo sound; every channel has the same length.
struct Sound {
  std::vector<Signal> channels;
  std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

std::size_t samplesFor(double seconds);
double midiToHz(double note);
double dbToGain(double db);

// xorshift64* noise; the same seed gives the same sound on every machine.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  std::uint64_t next();
  double uniform();  // [0, 1)
  double bipolar();  // [-1, 1)
 private:
  std::uint64_t state_;
};

// Band-limited oscillators (polyBLEP edges), phase in cycles.
class Osc {
 public:
  enum class Shape { Sine, Triangle, Saw, Square };
  explicit Osc(Shape shape, double phase = 0.0) : shape_(shape), phase_(phase) {}
  float next(double hz);

 private:
  Shape shape_;
  double phase_;
};

// RBJ biquad; coefficients may be changed between samples for sweeps.
class Biquad {
 public:
  enum class Type { LowPass, HighPass, BandPass, Peak, LowShelf, HighShelf };
  Biquad() = default;
  Biquad(Type type, double hz, double q, double gainDb = 0.0) { set(type, hz, q, gainDb); }
  void set(Type type, double hz, double q, double gainDb = 0.0);
  float process(float x);
  void apply(Signal& s);

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Freeverb-style stereo room (eight combs and four all-passes per side).
struct ReverbSettings {
  double room = 0.5;  // 0..1, tail length
  double damp = 0.5;  // 0..1, high-frequency loss in the tail
  double wet = 0.25;
  double width = 1.0;
  double preDelayMs = 10.0;
};
// Returns a stereo sound: the dry input (mono inputs are spread to both sides)
// plus the reverb, with tailSeconds of room added at the end.
Sound reverb(const Sound& in, const ReverbSettings& settings, double tailSeconds);

// Two modulated delay voices around the dry signal; mono in, stereo out.
Sound chorus(const Signal& in, double depthMs, double rateHz, double mix);

// Windowed-sinc sample-rate conversion; a ratio of outRate/inRate below 1
// band-limits first. Also used for tape-style pitch shifts.
Signal resample(const Signal& in, double inRate, double outRate);

// Amplitude shapes.
void fadeIn(Signal& s, double seconds);
void fadeOut(Signal& s, double seconds);
float adsr(double t, double attack, double decay, double sustain, double release, double noteLength);
float expDecay(double t, double timeConstant);

// Adds src into dst starting at sample offset, scaled by gain (dst grows as needed).
void mixInto(Signal& dst, const Signal& src, std::size_t offset, float gain = 1.0f);
// Soft saturation (tanh) with the given drive, level-compensated.
void saturate(Signal& s, double drive);

// Cuts the tail after the last sample louder than thresholdDb (relative to the
// peak), keeping keepSeconds more, so reverbs do not leave long silences.
void trimTail(Sound& s, double thresholdDb, double keepSeconds);

// The last step of every effect: DC removal, short fades at both ends and
// scaling so the loudest sample sits at peakDb below full scale.
void finish(Sound& s, double fadeInSeconds, double fadeOutSeconds, double peakDb = -3.0);

}  // namespace assetgen::audio
