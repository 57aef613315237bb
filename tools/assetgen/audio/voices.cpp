// Spoken effects: espeak-ng speech turned into an arcade announcer. Each phrase
// is pitched (tape-style resampling), equalised for presence, gently saturated,
// doubled with a chorus and put into a small room.
#include "audio/effects.h"
#include "audio/speech.h"

#include <algorithm>
#include <cmath>

namespace assetgen::audio {

namespace {
struct VoiceShape {
  double pitchFactor = 1.0;  // >1 higher and quicker, <1 deeper and slower
  double presenceDb = 4.0;   // lift around 3 kHz so words cut through the music
  double warmthDb = 2.0;     // low shelf at 220 Hz
  double drive = 1.4;        // tanh saturation, 1 = almost clean
  double chorusMix = 0.3;
  ReverbSettings room{.room = 0.55, .damp = 0.45, .wet = 0.16, .width = 1.0, .preDelayMs = 18};
};

Sound shapeVoice(Signal speech, const VoiceShape& v) {
  if (v.pitchFactor != 1.0) speech = resample(speech, kSampleRate * v.pitchFactor, kSampleRate);
  Biquad highPass(Biquad::Type::HighPass, 90, 0.7);
  Biquad warmth(Biquad::Type::LowShelf, 220, 0.7, v.warmthDb);
  Biquad presence(Biquad::Type::Peak, 3000, 0.9, v.presenceDb);
  Biquad air(Biquad::Type::LowPass, 9500, 0.7);
  float peak = 0.0f;
  for (float& s : speech) {
    s = presence.process(warmth.process(highPass.process(s)));
    peak = std::max(peak, std::fabs(s));
  }
  if (peak > 0.0f)
    for (float& s : speech) s /= peak;
  saturate(speech, v.drive);
  air.apply(speech);  // after the saturation, which adds its own overtones
  // A short lead-in keeps the first consonant from being cut by the fade.
  Signal padded(samplesFor(0.01), 0.0f);
  padded.insert(padded.end(), speech.begin(), speech.end());
  Sound doubled = chorus(padded, 2.5, 0.9, v.chorusMix);
  Sound out = reverb(doubled, v.room, 0.6);
  trimTail(out, -42, 0.02);
  finish(out, 0.005, 0.08);
  return out;
}
}  // namespace

// The bomb's fuse is lit: a bright, pleased "Yes!".
Sound makeYes() {
  return shapeVoice(speak({.text = "Yes!", .voice = "en-us+m3", .wordsPerMinute = 150, .pitch = 62}),
                    {.pitchFactor = 1.04, .chorusMix = 0.25});
}

// Three or four rows at once: the announcer, deep and unhurried.
Sound makeExcellent() {
  return shapeVoice(speak({.text = "Excellent!", .voice = "en-us+m3", .wordsPerMinute = 125, .pitch = 42}),
                    {.pitchFactor = 0.9, .warmthDb = 3.0, .drive = 1.6});
}

Sound makeGreat() {
  return shapeVoice(speak({.text = "Great!", .voice = "en-us+m3", .wordsPerMinute = 130, .pitch = 48}),
                    {.pitchFactor = 0.92, .warmthDb = 3.0, .drive = 1.6});
}

Sound makeWow() {
  return shapeVoice(speak({.text = "Wow!", .voice = "en-us+m3", .wordsPerMinute = 100, .pitch = 60}),
                    {.pitchFactor = 0.95, .warmthDb = 3.0, .drive = 1.5});
}

// A short impish chuckle.
Sound makeLaugh() {
  return shapeVoice(speak({.text = "heh heh heh", .voice = "en-us+m3", .wordsPerMinute = 230, .pitch = 72}),
                    {.pitchFactor = 1.12,
                     .presenceDb = 3.0,
                     .chorusMix = 0.2,
                     .room = {.room = 0.4, .damp = 0.5, .wet = 0.12, .width = 0.9, .preDelayMs = 10}});
}

}  // namespace assetgen::audio
