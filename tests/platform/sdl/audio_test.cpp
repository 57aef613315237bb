// The SDL output on SDL's disk driver, which writes what the device plays to a file: an effect's
// samples reach the output unchanged, and music renders into it on the device's clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/common/midi_synth.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "tests/audio/fixtures.h"

using namespace fixtures;

namespace {

// Points SDL at a file in a temporary directory. The variables are set before a test opens the
// output, since SDL picks its driver at that point.
class DiskOutput : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
  }
  // Joins byte pairs low byte first: FF FF becomes 65535 and, as int16_t, -1. Call it after
  // closeSoundOutput, when the device has finished writing.
  std::vector<int16_t> deviceSamples() const {
    const Bytes bytes = readFile(raw_);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
  }
  TempDir dir_{"sdl-audio"};
  // Built from dir_, so it must stay declared after it.
  std::filesystem::path raw_ = dir_.path() / "device.raw";
};

void waitFor(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

}  // namespace

TEST_F(DiskOutput, EffectSamplesReachTheDeviceUnchanged) {
  ASSERT_TRUE(platform::openSoundOutput());
  constexpr int kFrames = 4410;
  Bytes samples;
  // Each frame holds its own number on the left and the negative on the right, so a dropped,
  // repeated, scaled or swapped sample shows. The largest, 4410, fits 16 bits.
  for (int i = 1; i <= kFrames; ++i) {
    append16(samples, int16_t(i));
    append16(samples, int16_t(-i));
  }
  // 4 bytes a frame at 44,100 frames a second make 176,400 bytes a second; the effect lasts a
  // tenth of a second.
  const platform::WaveFormat format{1, 2, 44100, 176400, 4, 16};
  platform::SoundBuffer* buffer = platform::createSoundBuffer(format, uint32_t(samples.size()));
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(platform::writeSoundBuffer(buffer, samples.data(), uint32_t(samples.size())));
  waitFor(std::chrono::milliseconds(50));
  platform::playSoundBuffer(buffer, false);
  waitFor(std::chrono::milliseconds(400));
  // Closed before the buffer is released, so no output is left that could still be playing from
  // it.
  platform::closeSoundOutput();
  platform::releaseSoundBuffer(buffer);

  const std::vector<int16_t> out = deviceSamples();
  size_t start = 0;
  while (start + 1 < out.size() && !(out[start] == 1 && out[start + 1] == -1)) start += 2;
  // The whole effect has to fit behind start, or the loop below would read past the end.
  ASSERT_LT(start + 2 * kFrames, out.size() + 1) << "the effect never reached the device";
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_EQ(out[start + 2 * size_t(i)], i + 1) << i;
    ASSERT_EQ(out[start + 2 * size_t(i) + 1], -(i + 1)) << i;
  }
  for (size_t i = 0; i < start; ++i) ASSERT_EQ(out[i], 0) << "before the play, the device was silent";
}

TEST_F(DiskOutput, MusicRendersOnTheDeviceClock) {
  if (!std::filesystem::exists(platform::synth::kDefaultSoundfont)) GTEST_SKIP() << "no General MIDI soundfont";
  // The skip above checked the default soundfont, so no other may be chosen through the
  // environment.
  unsetenv("QUORIX_SOUNDFONT");
  writeFile(dir_.path() / "data/music0.mid", tune(1));  // half a second
  // The song is loaded by a relative path, so the directory has to change first.
  InDirectory in(dir_.path());
  ASSERT_TRUE(platform::openSoundOutput());
  ASSERT_TRUE(platform::openMidiPerformance());
  platform::MidiSong* song = platform::loadMidiSong("data\\music0.mid");
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(platform::midiSongLength(song), 500);
  const int32_t start = platform::midiMusicTime();
  platform::playMidiSong(song, 0);
  // The song's one pass ends on the music clock, which only the device's pulls move on.
  for (int i = 0; i < 200 && platform::midiPerformancePlaying(); ++i) waitFor(std::chrono::milliseconds(20));
  // The wait gives up after 200 rounds of 20 ms, about 4 seconds; still playing here means the
  // music clock stalled.
  EXPECT_FALSE(platform::midiPerformancePlaying());
  const int32_t played = platform::midiMusicTime() - start;
  EXPECT_GE(played, 500);
  platform::stopMidiPerformance();
  platform::closeSoundOutput();

  const std::vector<int16_t> out = deviceSamples();
  size_t loud = 0;
  // The threshold keeps silence and very faint samples out of the count.
  for (int16_t v : out) loud += std::abs(v) > 100;
  EXPECT_GT(loud, 4410u) << "at least a tenth of a second of the tune reached the device";
}
