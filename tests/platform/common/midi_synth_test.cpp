// The real synthesizer rendering into the mix, on the headless backend with its WAV output, so
// that what would be heard follows virtual time exactly. A process of its own: the synthesizer
// renders only when the output pulls audio from the start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "audio/midi.h"
#include "audio/sound.h"
#include "audio/wave.h"
#include "platform/common/midi_synth.h"
#include "platform/headless/headless.h"
#include "tests/audio/fixtures.h"

using namespace fixtures;

namespace {

// Root-mean-square level of frames [from, to) of a 16-bit stereo image.
double rms(std::span<const uint8_t> samples, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from * 2; i < to * 2; ++i) {
    const double v = int16_t(samples[2 * i] | (samples[2 * i + 1] << 8));
    sum += v * v;
  }
  return std::sqrt(sum / double((to - from) * 2));
}

}  // namespace

TEST(MidiRendering, MusicSoundsWhilePlayingAndStopsAtOnce) {
  if (!std::filesystem::exists(platform::synth::kDefaultSoundfont)) GTEST_SKIP() << "no General MIDI soundfont";
  TempDir dir("render");
  writeFile(dir.path() / "data/music0.mid", tune(8));
  // A second song on other instruments, so starting it swaps the loaded ones.
  writeFile(dir.path() / "data/music1.mid",
            smf(0, 96, {event(0, {0xC0, 48}) + event(0, {0x90, 64, 100}) + event(192, {0x80, 64, 0}) + endOfTrack(0)}));
  writeFile(dir.path() / "data/music2.mid", smf(0, 96, {event(0, {0x90, 60, 100}) + Bytes{0x81}}));  // damaged
  const auto out = dir.path() / "out.wav";
  setenv("QUORIX_AUDIO_OUT", out.c_str(), 1);
  unsetenv("QUORIX_SOUNDFONT");
  std::string log;
  {
    InDirectory in(dir.path());
    testing::internal::CaptureStdout();
    ASSERT_EQ(initSound(), 0);
    ASSERT_EQ(initMidi(-1), 0);
    playMidi("data\\music0.mid", 100);  // 0 - 1000 ms: the tune
    headless::advance(1000);
    stopMidi();  // 1000 - 1500 ms: silence
    headless::advance(500);
    playMidi("data\\music1.mid", 100);  // 1500 - 2000 ms: strings
    headless::advance(500);
    EXPECT_TRUE(midiStillPlaying());
    headless::advance(500);
    EXPECT_FALSE(midiStillPlaying());   // one pass is a second long
    playMidi("data\\music2.mid", 100);  // 2500 - 3000 ms: refused, nothing plays
    headless::advance(500);
    EXPECT_TRUE(midiStillPlaying());
    shutdownSound();
    std::fflush(stdout);
    log = testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(log, "[0] midi data\\music0.mid\n[1000] midi stop\n[1500] midi data\\music1.mid\n[2500] midi stop\n");
  const Bytes wav = readFile(out);
  const auto chunks = parseWave(wav);
  ASSERT_TRUE(chunks);
  ASSERT_EQ(chunks->samples.size() / 4, 3u * 44100u);
  const auto at = [](int ms) { return size_t(ms) * 441 / 10; };
  const double tune = rms(chunks->samples, at(0), at(1000));
  const double strings = rms(chunks->samples, at(1500), at(2000));
  EXPECT_GT(tune, 300.0);
  EXPECT_GT(strings, 300.0);
  // Stopping cuts the notes at once; what is left is the reverb dying away.
  EXPECT_LT(rms(chunks->samples, at(1100), at(1500)), tune / 50);
  // The damaged file starts nothing over the strings' dying reverb.
  EXPECT_LT(rms(chunks->samples, at(2600), at(3000)), strings / 50);
}
