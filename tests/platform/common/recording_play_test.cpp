// The game's music from recordings, on the headless backend with its WAV output: a song with a
// recording of its own plays from it and FluidSynth is never loaded; a song whose recording was
// made from other bytes is synthesized, and the player is told why. A process of its own: the
// music is opened once a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "audio/midi.h"
#include "audio/sound.h"
#include "audio/wave.h"
#include "platform/common/midi_synth.h"
#include "platform/common/recording.h"
#include "platform/headless/headless.h"
#include "tests/audio/fixtures.h"
#include "tools/recordmusic/encode.h"

using namespace fixtures;

namespace {

constexpr int kRate = 44100;

bool fluidSynthLoaded() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("libfluidsynth") != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(RecordedMusic, ASongWithItsRecordingPlaysItAndOthersAreSynthesized) {
  TempDir dir("recorded-music");
  const Bytes song = tune(2);  // one pass of a second
  const Bytes other = smf(
      0, 96, {event(0, {0xC0, 48}) + event(0, {0x90, 64, 100}) + event(192, {0x80, 64, 0}) + endOfTrack(0)});
  writeFile(dir.path() / "data/music0.mid", song);
  writeFile(dir.path() / "data/music1.mid", other);
  std::filesystem::create_directories(dir.path() / "data/music");
  // A recording of a pure tone, so that what sounds is known to come from it.
  std::vector<float> tone(2 * (kRate + kRate / 10));
  for (size_t i = 0; i < tone.size() / 2; ++i)
    tone[2 * i] = tone[2 * i + 1] = float(0.25 * std::sin(2 * std::numbers::pi * 330 * double(i) / kRate));
  ASSERT_TRUE(
      recordmusic::encode(tone, platform::recording::songKey(song), kRate, dir.path() / "data/music/music0.ogg"));
  ASSERT_TRUE(
      recordmusic::encode(tone, platform::recording::songKey(song), kRate, dir.path() / "data/music/music1.ogg"));
  const auto out = dir.path() / "out.wav";
  setenv("QUORIX_AUDIO_OUT", out.c_str(), 1);
  unsetenv("QUORIX_SOUNDFONT");
  const bool soundfont = std::filesystem::exists(platform::synth::kDefaultSoundfont);
  std::string errors;
  {
    InDirectory in(dir.path());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(initSound(), 0);
    ASSERT_EQ(initMidi(-1), 0) << "recordings are music enough without a soundfont";
    playMidi("data\\music0.mid", 100);
    headless::advance(900);
    EXPECT_TRUE(midiStillPlaying());
    headless::advance(200);
    EXPECT_FALSE(midiStillPlaying()) << "one pass lasts the song's second of music time";
    EXPECT_FALSE(platform::synth::synthesizing());
    EXPECT_FALSE(fluidSynthLoaded());
    playMidi("data\\music1.mid", 100);
    headless::advance(500);
    EXPECT_EQ(platform::synth::synthesizing(), soundfont);
    shutdownSound();
    testing::internal::GetCapturedStdout();
    errors = testing::internal::GetCapturedStderr();
  }
  EXPECT_NE(errors.find("music1.ogg is not used (it was made from another song)"), std::string::npos) << errors;
  const Bytes wav = readFile(out);
  const auto chunks = parseWave(wav);
  ASSERT_TRUE(chunks);
  ASSERT_GE(chunks->samples.size() / 4, size_t(kRate));
  // The first 900 ms are the tone itself.
  double diff = 0, level = 0;
  for (size_t i = 0; i < size_t(kRate) * 9 / 10; ++i) {
    const double v = int16_t(chunks->samples[4 * i] | (chunks->samples[4 * i + 1] << 8)) / 32768.0;
    diff += (v - tone[2 * i]) * (v - tone[2 * i]);
    level += double(tone[2 * i]) * tone[2 * i];
  }
  EXPECT_LT(std::sqrt(diff / level), 0.05);
}
