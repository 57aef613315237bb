// Spoken effects start as espeak-ng speech: the program is run once per phrase,
// writing a temporary WAV that is read back and resampled to 44.1 kHz. The
// shaping (pitch, doubling, room) is done by the caller.
#pragma once
#include <string>

#include "audio/dsp.h"

namespace assetgen::audio {

struct SpeechRequest {
  std::string text;  // plain text, or SSML when ssml is set
  std::string voice = "en-us";
  int wordsPerMinute = 175;
  int pitch = 50;       // espeak-ng's 0..99 scale
  int amplitude = 100;  // 0..200
  bool ssml = false;
};

// Mono speech at kSampleRate. Throws std::runtime_error with a clear message
// when espeak-ng is not installed or fails.
Signal speak(const SpeechRequest& request);

}  // namespace assetgen::audio
