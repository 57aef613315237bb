// Sound effects end to end on the headless backend: loading the effect files of a game folder,
// which plays are heard (and logged), and where an effect lands in the rendered output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "audio/sound.h"
#include "audio/wave.h"
#include "fixtures.h"
#include "platform/headless/headless.h"

using namespace fixtures;

namespace {

// The effect table writes its paths with backslashes, which a POSIX file system takes as part of a
// file name, so they become slashes before a file is created. Log checks use the raw table entry
// instead, because the log keeps the backslashes.
std::string fileOf(SoundEffect e) {
  std::string name = soundEffectFiles[e];
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// Goes through the whole enum, including effects a test never loaded or whose load was refused.
void releaseAll() {
  for (int e = 0; e < SoundEffectCount; ++e) releaseSound(SoundEffect(e));
}

class SoundEffects : public testing::Test {
 protected:
  // The rendering test leaves QUORIX_AUDIO_OUT set, so it is cleared here before each test;
  // otherwise a later initSound would see the old path.
  void SetUp() override {
    unsetenv("QUORIX_AUDIO_OUT");
    soundAvailable = true;
  }
  // Effects are released while the sound system is still up, then it is shut down. soundAvailable
  // is a global that a test may have left false.
  void TearDown() override {
    releaseAll();
    shutdownSound();
    soundAvailable = true;
  }
  TempDir dir_{"sound"};
};

}  // namespace

TEST_F(SoundEffects, EachFileLoadsOrSilencesOnlyItsOwnEffect) {
  struct Case {
    const char* name;
    SoundEffect effect;
    Bytes file;  // empty: no file at all
    bool loads;
  };
  const Bytes data = samples16({1, 2, 3, 4});
  // Each case has an effect of its own, and all files lie in the folder together, so a refused
  // file that disturbed another effect would show up. A 16-bit stereo frame takes 4 bytes: the
  // 2-byte chunk is too short, while the 12 bytes of 24-bit samples make two whole frames and are
  // refused for their depth alone.
  const Case cases[] = {
      {"16-bit stereo", BoxHitSound, wav16(2, 44100, {1, 2, 3, 4}), true},
      {"8-bit mono at 22 kHz", NextLevelSound,
       riffWave(chunk("fmt ", fmtBody(1, 22050, 8)) + chunk("data", Bytes{1, 2, 3})), true},
      {"samples before the format", BoomSound, riffWave(chunk("data", data) + chunk("fmt ", fmtBody(2, 44100, 16))),
       true},
      {"14-byte format body", Menu1Sound, riffWave(chunk("fmt ", fmtBody(2, 44100, 16, 14)) + chunk("data", data)),
       true},
      {"12-byte format body", BlastSound, riffWave(chunk("fmt ", fmtBody(2, 44100, 16, 12)) + chunk("data", data)),
       false},
      {"24-bit samples the output cannot take", YesSound,
       riffWave(chunk("fmt ", fmtBody(2, 44100, 24)) + chunk("data", filled(12, 1))), false},
      {"empty samples chunk", Menu2Sound, riffWave(chunk("fmt ", fmtBody(2, 44100, 16)) + chunk("data", {})), false},
      {"samples shorter than one frame", Voice1Sound,
       riffWave(chunk("fmt ", fmtBody(2, 44100, 16)) + chunk("data", Bytes{1, 2})), false},
      {"not a WAV file", Voice2Sound, text("MThd and nothing else"), false},
      {"missing file", HeheSound, {}, false},
  };
  for (const Case& c : cases)
    if (!c.file.empty()) writeFile(dir_.path() / fileOf(c.effect), c.file);
  // The table's paths are relative, so they resolve only while the game folder is the current
  // directory.
  InDirectory in(dir_.path());
  ASSERT_EQ(initSound(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loadSound(c.effect), c.loads);
    const auto lines = logged([&] { playSound(c.effect); });
    if (c.loads)
      EXPECT_EQ(lines, std::vector<std::string>{std::string("sound ") + soundEffectFiles[c.effect]});
    else
      EXPECT_TRUE(lines.empty());
  }
}

// A FIFO is not waited on, and a file larger than memory (sparse here) is refused on its size
// instead of ending the game; the other effects load as ever.
TEST_F(SoundEffects, FilesThatCannotBeSoundsAreRefusedAtOnce) {
  // mkfifo creates no parent folders, so the folder has to exist first.
  std::filesystem::create_directories(dir_.path() / "data");
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here: a
  // plain open would hang the test.
  ASSERT_EQ(mkfifo((dir_.path() / fileOf(BoxHitSound)).c_str(), 0644), 0);
  const auto huge = dir_.path() / fileOf(BoomSound);
  writeFile(huge, wav16(2, 44100, {1, 2, 3, 4}));
  // Growing the file to 40 GiB leaves a hole that takes up hardly any disk space. The start of the
  // file is still a valid WAV, so only its size can be the reason for refusal.
  std::filesystem::resize_file(huge, std::uintmax_t{40} << 30);
  writeFile(dir_.path() / fileOf(YesSound), wav16(2, 44100, {1, 2, 3, 4}));
  InDirectory in(dir_.path());
  ASSERT_EQ(initSound(), 0);
  EXPECT_FALSE(loadSound(BoxHitSound));
  EXPECT_FALSE(loadSound(BoomSound));
  EXPECT_TRUE(loadSound(YesSound));
}

TEST_F(SoundEffects, WithoutSoundNothingLoadsOrPlays) {
  writeFile(dir_.path() / fileOf(BoxHitSound), wav16(2, 44100, {1, 2}));
  InDirectory in(dir_.path());
  ASSERT_EQ(initSound(), 0);
  ASSERT_TRUE(loadSound(BoxHitSound));
  soundAvailable = false;
  EXPECT_TRUE(logged([] { playSound(BoxHitSound); }).empty());
  EXPECT_FALSE(loadSound(BoxHitSound));
  // The effect loaded before the flag went down is heard again without a new load, so neither the
  // silent play nor the refused load dropped it.
  soundAvailable = true;
  EXPECT_EQ(logged([] { playSound(BoxHitSound); }).size(), 1u);
}

TEST_F(SoundEffects, RenderedOutputPlaysTheEffectAtTheVirtualTimeOfItsPlay) {
  std::vector<int16_t> effect;
  // Frame i, counted from 1, holds (10i, -10i). A value in the output therefore tells which frame
  // of the effect it came from, and the opposite signs would reveal swapped channels.
  for (int i = 1; i <= 200; ++i) effect.insert(effect.end(), {int16_t(i * 10), int16_t(-i * 10)});
  writeFile(dir_.path() / fileOf(YesSound), wav16(2, 44100, effect));
  const auto out = dir_.path() / "out.wav";
  setenv("QUORIX_AUDIO_OUT", out.c_str(), 1);
  {
    InDirectory in(dir_.path());
    ASSERT_EQ(initSound(), 0);
    ASSERT_TRUE(loadSound(YesSound));
    headless::advance(100);
    logged([] { playSound(YesSound); });
    headless::advance(2);
    logged([] { playSound(YesSound); });  // restarts 88 frames later: the first 88 are cut off
    headless::advance(50);
    shutdownSound();
  }
  const Bytes wav = readFile(out);
  const auto chunks = parseWave(wav);
  ASSERT_TRUE(chunks);
  const platform::WaveFormat format = readWaveFormat(chunks->format);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.samplesPerSecond, 44100u);
  EXPECT_EQ(format.bitsPerSample, 16);
  // The advances add up to 100 + 2 + 50 = 152 ms. At 44.1 frames per ms that is 6703.2, cut to
  // 6703 frames of 4 bytes each.
  ASSERT_EQ(chunks->samples.size() / 4, 152u * 441u / 10u);
  auto sample = [&](size_t i) { return int16_t(chunks->samples[2 * i] | (chunks->samples[2 * i + 1] << 8)); };
  auto frame = [&](size_t i) { return std::pair{sample(2 * i), sample(2 * i + 1)}; };
  // The first play starts after 100 ms, at frame 4410, so 4409 is the last silent one. The second
  // starts 2 ms later, 88 frames on, and replaces the first: a mix of both would give 890 + 10 =
  // 900 at frame 4498, not 10. Its 200th frame holds 2000, and silence follows.
  EXPECT_EQ(frame(4409), (std::pair<int16_t, int16_t>{0, 0}));
  EXPECT_EQ(frame(4410), (std::pair<int16_t, int16_t>{10, -10}));
  EXPECT_EQ(frame(4410 + 87), (std::pair<int16_t, int16_t>{880, -880}));
  EXPECT_EQ(frame(4410 + 88), (std::pair<int16_t, int16_t>{10, -10}));
  EXPECT_EQ(frame(4410 + 88 + 199), (std::pair<int16_t, int16_t>{2000, -2000}));
  EXPECT_EQ(frame(4410 + 88 + 200), (std::pair<int16_t, int16_t>{0, 0}));
}
