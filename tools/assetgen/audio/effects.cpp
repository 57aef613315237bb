// Synthesised effects: impacts and bursts from shaped noise and sine partials,
// the fanfare and the game-over phrase from a small subtractive voice.
#include "audio/effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen::audio {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;

double timeOf(std::size_t i) { return double(i) / kSampleRate; }

// A struck partial: sine at hz decaying with time constant tau, starting at `start`.
void addPartial(Signal& s, double start, double hz, double gain, double tau) {
  const std::size_t from = samplesFor(start);
  // After seven time constants the decay is down to exp(-7), about 0.0009, so the rest is not
  // computed. The inner min makes n zero for a start past the end of the buffer; a plain unsigned
  // subtraction would wrap to a huge count.
  const std::size_t n = std::min(s.size() - std::min(s.size(), from), samplesFor(tau * 7.0));
  const std::size_t taper = std::min(n, samplesFor(0.005));  // no step if the buffer cuts it short
  for (std::size_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    const double attack = std::min(1.0, t / 0.0008);
    const double release = std::min(1.0, double(n - i) / double(taper ? taper : 1));
    s[from + i] += float(gain * attack * release * std::exp(-t / tau) * std::sin(kTwoPi * hz * t));
  }
}

// A pitch-swept sine thump: frequency glides exponentially from hz0 to hz1 over glide seconds.
void addThump(Signal& s, double start, double hz0, double hz1, double glide, double gain, double tau) {
  const std::size_t from = samplesFor(start);
  // Phase is summed in cycles because the frequency moves; sin(kTwoPi * hz * t) with a changing hz
  // would give the wrong pitch. Gliding from 170 to 62 Hz with glide 0.03, the thump is near 102
  // Hz after 30 ms.
  double phase = 0.0;
  for (std::size_t i = from; i < s.size(); ++i) {
    const double t = timeOf(i - from);
    const double hz = hz1 + (hz0 - hz1) * std::exp(-t / glide);
    phase += hz / kSampleRate;
    const double attack = std::min(1.0, t / 0.0015);
    s[i] += float(gain * attack * std::exp(-t / tau) * std::sin(kTwoPi * phase));
  }
}

// Filtered noise with an attack/decay envelope.
void addNoise(Signal& s, Rng& rng, Biquad filter, double start, double attack, double tau, double gain) {
  // Draws one random number per sample up to the end of the buffer, so the buffer length decides
  // which numbers later draws from the same rng get. The filter is a copy, so the caller's own is
  // left unchanged.
  for (std::size_t i = samplesFor(start); i < s.size(); ++i) {
    const double t = timeOf(i) - start;
    const double env = std::min(1.0, t / attack) * std::exp(-t / tau);
    s[i] += float(gain * env * filter.process(float(rng.bipolar())));
  }
}

Sound mono(Signal s) { return Sound{{std::move(s)}}; }

// Subtractive "brass/reed" note: two detuned oscillators through a low-pass that
// opens on the attack; vibrato fades in on long notes.
struct Timbre {
  Osc::Shape shape = Osc::Shape::Saw;
  double attack = 0.015, decay = 0.08, sustain = 0.8, release = 0.08;
  double cutoffBase = 900, cutoffPeak = 4200, cutoffSustain = 2200;
  double vibratoHz = 5.5, vibratoDepth = 0.0, vibratoDelay = 0.15;
  // One oscillator goes up by this much and the other down, so 6 puts them 12 cents apart: at 440
  // Hz, about 441.5 and 438.5 Hz, beating three times a second.
  double detuneCents = 6;
};

// Renders one note into its own buffer, with room for the release, for the caller to mix in at an
// offset. A glideTo above 0 is a target frequency in Hz; 0 means no bend.
Signal playNote(double hz, double length, const Timbre& tb, double glideTo = 0.0) {
  const std::size_t n = samplesFor(length + tb.release + 0.01);
  Signal out(n, 0.0f);
  Osc a(tb.shape, 0.0), b(tb.shape, 0.37);
  Biquad lp;
  const double detune = std::pow(2.0, tb.detuneCents / 1200.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = timeOf(i);
    double f = hz;
    // The bend fills the last 40 % of the length and is exponential, so it moves evenly in pitch.
    // The min holds the target during the release.
    if (glideTo > 0 && t > length * 0.6)
      f = hz * std::pow(glideTo / hz, std::min(1.0, (t - length * 0.6) / (length * 0.4)));
    const double vibAmount = tb.vibratoDepth * std::clamp((t - tb.vibratoDelay) / 0.2, 0.0, 1.0);
    f *= std::pow(2.0, vibAmount * std::sin(kTwoPi * tb.vibratoHz * t) / 12.0);
    double cutoff = tb.cutoffSustain;
    // With the default timbre the cutoff is 900 Hz at the start, 4200 at 40 ms, 3200 at 120 ms and
    // 2200 from 200 ms on.
    if (t < 0.04)
      cutoff = tb.cutoffBase + (tb.cutoffPeak - tb.cutoffBase) * t / 0.04;
    else if (t < 0.2)
      cutoff = tb.cutoffPeak + (tb.cutoffSustain - tb.cutoffPeak) * (t - 0.04) / 0.16;
    // Coefficients are renewed every 16 samples to save work. Sample 0 counts, so lp is a low-pass
    // before it processes anything.
    if ((i & 15) == 0) lp.set(Biquad::Type::LowPass, cutoff, 0.9);
    const float v = 0.5f * (a.next(f * detune) + b.next(f / detune));
    out[i] = lp.process(v) * adsr(t, tb.attack, tb.decay, tb.sustain, tb.release, length);
  }
  return out;
}
}  // namespace

// The table is built on the first call and lives until the program ends, so the reference can be
// kept. It holds function pointers: no sound is rendered until a caller runs make.
const std::vector<EffectRecipe>& effectRecipes() {
  static const std::vector<EffectRecipe> table = {
      {"BoxHit.wav", makeBoxHit},   {"NextLevel.wav", makeNextLevel}, {"Boom.wav", makeBoom},
      {"menu1.wav", makeMenuTick},  {"vzriv.wav", makeExplosion},     {"Yes.wav", makeYes},
      {"menu2.wav", makeMenuClick}, {"voice1.wav", makeExcellent},    {"voice2.wav", makeGreat},
      {"voice3.wav", makeWow},      {"hehe.wav", makeLaugh},          {"gameover.wav", makeGameOver},
  };
  return table;
}

// A piece landing: a dull low thud with a faint glassy ring on top.
Sound makeBoxHit() {
  Signal s(samplesFor(0.30), 0.0f);
  // Both noise layers draw from this one fixed-seed stream, so swapping or resizing them changes
  // the sound.
  Rng rng(0xB0C5);
  addThump(s, 0.0, 170, 62, 0.03, 0.9, 0.055);
  addNoise(s, rng, Biquad(Biquad::Type::LowPass, 450, 0.7), 0.0, 0.001, 0.025, 0.9);
  addNoise(s, rng, Biquad(Biquad::Type::BandPass, 1600, 1.2), 0.0, 0.0005, 0.004, 0.35);
  static constexpr double glass[][3] = {
      {2637, 0.07, 0.07}, {3951, 0.05, 0.05}, {5380, 0.035, 0.04}, {6645, 0.02, 0.03}};
  for (const auto& g : glass) addPartial(s, 0.003, g[0], g[1], g[2]);
  Sound out = mono(std::move(s));
  finish(out, 0.001, 0.03);
  return out;
}

// Rows cleared: a bright burst of noise with a shower of glass shards.
Sound makeBoom() {
  const std::size_t n = samplesFor(0.9);
  Signal l(n, 0.0f), r(n, 0.0f), core(n, 0.0f);
  Rng rng(0xB00B);
  addNoise(core, rng, Biquad(Biquad::Type::HighPass, 1800, 0.7), 0.0, 0.002, 0.09, 0.55);
  addNoise(core, rng, Biquad(Biquad::Type::BandPass, 5000, 0.8), 0.0, 0.001, 0.03, 0.5);
  addThump(core, 0.0, 140, 48, 0.04, 0.55, 0.07);
  for (int k = 0; k < 46; ++k) {
    // The exponent crowds shards toward the start: a draw of 0.5 gives about 0.14 s, where a
    // linear spread would give 0.23. No start exceeds 0.454 s, which keeps the fading factor in
    // gain above 0.4.
    const double start = 0.004 + 0.45 * std::pow(rng.uniform(), 1.7);
    // Each draw has its own statement because C++ does not fix the order in which function
    // arguments are evaluated.
    const double hz = 2400 + 6800 * rng.uniform();
    const double gain = (0.06 + 0.12 * rng.uniform()) * (1.0 - start * 1.3);
    const double tau = 0.02 + 0.07 * rng.uniform();
    const double pan = rng.uniform();
    Signal shard(n, 0.0f);
    addPartial(shard, start, hz, gain, tau);
    // Overtones from 16 kHz up are dropped, since those above half the sample rate would fold back
    // as false tones. A 5000 Hz shard gets its partial at 12050 Hz but not the one at 18850.
    if (hz * 2.41 < 16000) addPartial(shard, start, hz * 2.41, gain * 0.5, tau * 0.6);
    if (hz * 3.77 < 16000) addPartial(shard, start, hz * 3.77, gain * 0.25, tau * 0.4);
    // Square roots keep the total power constant across the stereo field: pan 0.5 gives about 0.71
    // on each side.
    mixInto(l, shard, 0, float(std::sqrt(1.0 - pan)));
    mixInto(r, shard, 0, float(std::sqrt(pan)));
  }
  mixInto(l, core, 0, 0.8f);
  mixInto(r, core, 0, 0.8f);
  Sound out = reverb(Sound{{l, r}}, {.room = 0.55, .damp = 0.3, .wet = 0.22, .width = 1.0, .preDelayMs = 8}, 0.6);
  trimTail(out, -42, 0.02);
  finish(out, 0.001, 0.12);
  return out;
}

// The bomb: a cracking blast, a sub-bass drop and a long rolling rumble.
Sound makeExplosion() {
  const std::size_t n = samplesFor(2.9);
  Signal l(n, 0.0f), r(n, 0.0f), core(n, 0.0f);
  Rng rng(0x0B0B);
  {
    // addNoise takes a filter with fixed settings, so this blast has its own loop: the cutoff
    // falls from 6800 Hz toward 300 and passes 2700 after about 90 ms.
    Biquad lp;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = timeOf(i);
      if ((i & 15) == 0) lp.set(Biquad::Type::LowPass, 300 + 6500 * std::exp(-t / 0.09), 0.8);
      const double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.16);
      core[i] += float(0.85 * env * lp.process(float(rng.bipolar())));
    }
  }
  addThump(core, 0.0, 75, 27, 0.25, 1.0, 0.42);
  // Rumble: brown noise per side, swelling a little then dying away slowly.
  for (int side = 0; side < 2; ++side) {
    Signal& dst = side ? r : l;
    // A seed per side makes the two rumbles differ, which widens the image; one shared seed would
    // give identical channels.
    Rng noise(0x5EED + side);
    Biquad lp1(Biquad::Type::LowPass, 170, 0.7), lp2(Biquad::Type::LowPass, 260, 0.6);
    double brown = 0.0, wobble = 0.0, wobbleTarget = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = timeOf(i);
      // The factor 0.985 leaks away old values, so the running sum cannot drift far from zero.
      brown = 0.985 * brown + 0.15 * noise.bipolar();
      // A new loudness target comes every 50 ms at 44.1 kHz, and wobble eases toward it, since a
      // jump in level would be heard as a click.
      if (i % 2205 == 0) wobbleTarget = noise.uniform();
      wobble += (wobbleTarget - wobble) * 0.0008;
      const double env = std::min(1.0, t / 0.06) * (0.35 * std::exp(-t / 0.25) + 0.65 * std::exp(-t / 1.0));
      dst[i] += float(2.4 * env * (0.7 + 0.5 * wobble) * lp2.process(lp1.process(float(brown))));
    }
  }
  // Falling debris: sparse crackles in the first second.
  for (int k = 0; k < 30; ++k) {
    const double start = 0.05 + 1.1 * rng.uniform();
    Signal bit(n, 0.0f);
    // The crackle's noise has its own generator, so in this loop rng picks only start, filter
    // frequency and pan, whatever the buffer length.
    Rng local(0xD0 + k);
    addNoise(bit, local, Biquad(Biquad::Type::BandPass, 1200 + 2500 * rng.uniform(), 2.0), start, 0.0005, 0.006,
             0.25 * (1.2 - start));
    const double pan = rng.uniform();
    mixInto(l, bit, 0, float(1.0 - pan));
    mixInto(r, bit, 0, float(pan));
  }
  mixInto(l, core, 0);
  mixInto(r, core, 0);
  Sound out = reverb(Sound{{l, r}}, {.room = 0.88, .damp = 0.55, .wet = 0.25, .width = 1.0, .preDelayMs = 15}, 0.8);
  trimTail(out, -50, 0.02);
  finish(out, 0.001, 0.4);
  return out;
}

// Next level: C5 E5 G5, the last held as a full chord with vibrato and a sparkle.
Sound makeNextLevel() {
  Timbre brass;
  brass.vibratoDepth = 0.12;
  Signal mix(samplesFor(1.2), 0.0f);
  mixInto(mix, playNote(midiToHz(72), 0.11, brass), samplesFor(0.0), 0.55f);
  mixInto(mix, playNote(midiToHz(76), 0.11, brass), samplesFor(0.125), 0.6f);
  mixInto(mix, playNote(midiToHz(79), 0.62, brass), samplesFor(0.25), 0.7f);
  mixInto(mix, playNote(midiToHz(72), 0.62, brass), samplesFor(0.25), 0.3f);
  mixInto(mix, playNote(midiToHz(76), 0.62, brass), samplesFor(0.25), 0.3f);
  for (double at : {0.0, 0.125, 0.25}) {  // body an octave down
    // The thresholds lie between the start times, which avoids comparing doubles for equality: 0.0
    // picks note 60, 0.125 picks 64 and 0.25 picks 67.
    const double len = at < 0.2 ? 0.11 : 0.62;
    const int note = at < 0.1 ? 60 : at < 0.2 ? 64 : 67;
    mixInto(mix, playNote(midiToHz(note), len, brass), samplesFor(at), 0.22f);
  }
  addPartial(mix, 0.25, midiToHz(91), 0.12, 0.25);
  addPartial(mix, 0.25, midiToHz(91) * 2.76, 0.04, 0.1);
  Sound out = reverb(mono(mix), {.room = 0.45, .damp = 0.4, .wet = 0.2, .width = 0.9, .preDelayMs = 12}, 0.6);
  trimTail(out, -42, 0.02);
  finish(out, 0.003, 0.15);
  return out;
}

// Highlight moving: a small, rounded tick.
Sound makeMenuTick() {
  Signal s(samplesFor(0.06), 0.0f);
  Rng rng(0x71C);
  addPartial(s, 0.0, 1750, 0.6, 0.006);
  // Seven time constants make 70 ms, longer than the 60 ms buffer, so addPartial cuts this partial
  // short and its taper brings the end down to silence.
  addPartial(s, 0.0, 880, 0.5, 0.010);
  addNoise(s, rng, Biquad(Biquad::Type::LowPass, 3000, 0.7), 0.0, 0.0003, 0.002, 0.4);
  Sound out = mono(std::move(s));
  finish(out, 0.0005, 0.01);
  return out;
}

// Item chosen: a firm click and a short bell on E6.
Sound makeMenuClick() {
  Signal s(samplesFor(1.0), 0.0f);
  Rng rng(0xC11C);
  addNoise(s, rng, Biquad(Biquad::Type::BandPass, 2500, 1.0), 0.0, 0.0003, 0.003, 0.9);
  addPartial(s, 0.0, 1200, 0.5, 0.012);
  addThump(s, 0.0, 400, 180, 0.01, 0.3, 0.015);
  // Each row is a multiple of the E6 frequency, a gain and a decay time. The ratios 2.76 and 5.40
  // are not whole numbers, which gives the metallic colour.
  static constexpr double bell[][3] = {{1.0, 0.38, 0.16}, {2.0, 0.12, 0.10}, {2.76, 0.15, 0.09}, {5.40, 0.06, 0.05}};
  for (const auto& p : bell) addPartial(s, 0.006, midiToHz(88) * p[0], p[1], p[2]);
  Sound out = reverb(mono(s), {.room = 0.4, .damp = 0.5, .wet = 0.12, .width = 0.8, .preDelayMs = 5}, 0.3);
  trimTail(out, -42, 0.02);
  finish(out, 0.0005, 0.06);
  return out;
}

// Game over: A minor falling E5 C5 A4, then the sigh F4 to E4 over a low pad.
Sound makeGameOver() {
  Timbre reed;
  reed.shape = Osc::Shape::Square;
  reed.attack = 0.03;
  reed.cutoffBase = 500;
  reed.cutoffPeak = 1800;
  reed.cutoffSustain = 1200;
  reed.vibratoDepth = 0.18;
  reed.vibratoDelay = 0.3;
  reed.vibratoHz = 5.0;
  reed.release = 0.15;
  Signal mix(samplesFor(2.8), 0.0f);
  struct Step {
    double at, len;
    int note;
    float gain;
  };
  static constexpr Step phrase[] = {{0.0, 0.26, 76, 0.5f},
                                    {0.3, 0.26, 72, 0.5f},
                                    {0.6, 0.26, 69, 0.5f},
                                    {0.9, 0.38, 65, 0.55f},
                                    {1.3, 1.05, 64, 0.55f}};
  for (const Step& st : phrase) {
    // The test goes by pitch, so a second 64 in the phrase would sag too. The target is 40 cents
    // lower and is reached over the last 0.42 s of the 1.05 s note.
    const double glide = st.note == 64 ? midiToHz(63.6) : 0.0;  // the last note sags a little
    mixInto(mix, playNote(midiToHz(st.note), st.len, reed, glide), samplesFor(st.at), st.gain);
  }
  Timbre pad;
  pad.shape = Osc::Shape::Triangle;
  pad.attack = 0.25;
  pad.release = 0.5;
  // Three equal cutoffs keep the filter still, so the pad swells by its slow attack alone.
  pad.cutoffBase = pad.cutoffPeak = pad.cutoffSustain = 900;
  for (int note : {45, 52, 57}) mixInto(mix, playNote(midiToHz(note), 1.4, pad), samplesFor(0.9), 0.22f);
  Sound out = reverb(mono(mix), {.room = 0.7, .damp = 0.5, .wet = 0.22, .width = 1.0, .preDelayMs = 20}, 0.5);
  trimTail(out, -42, 0.02);
  finish(out, 0.005, 0.3);
  return out;
}

}  // namespace assetgen::audio
