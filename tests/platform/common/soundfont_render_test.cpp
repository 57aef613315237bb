// The music from a song's cut-down soundfont is the music from the whole one, sample for sample:
// the game's own tracks, and crafted songs that change instruments mid-song, play drum kits,
// select instruments the soundfont lacks, and repeat. On the real General MIDI soundfont.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "audio/midi.h"
#include "audio/sound.h"
#include "platform/common/midi_synth.h"
#include "platform/common/soundfont.h"
#include "platform/headless/headless.h"
#include "tests/audio/fixtures.h"
#ifdef QUORIX_HAVE_ASSETGEN
#include "assetgen.h"
#endif

using namespace fixtures;
using platform::synth::SoundfontUse;

namespace {

constexpr int kRate = 44100;

platform::MidiSong song(const Bytes& file) {
  platform::MidiSong s;
  s.bytes = file;
  auto info = platform::readMidiFile(s.bytes);
  EXPECT_TRUE(info.has_value());
  if (info) s.info = std::move(*info);
  return s;
}

// Renders both ways and compares; returns the peak level, so a test can see that music sounded.
float expectSameMusic(const platform::MidiSong& s, int passes, int frames) {
  const std::string font = platform::synth::kDefaultSoundfont;
  const std::vector<float> whole = platform::synth::renderSong(font, s, passes, frames, SoundfontUse::Whole);
  const std::vector<float> cut = platform::synth::renderSong(font, s, passes, frames, SoundfontUse::CutDown);
  EXPECT_EQ(whole.size(), size_t(2 * frames));
  EXPECT_EQ(cut.size(), whole.size());
  size_t differ = 0, first = whole.size();
  float peak = 0;
  for (size_t i = 0; i < std::min(whole.size(), cut.size()); ++i) {
    peak = std::max(peak, std::fabs(whole[i]));
    if (whole[i] != cut[i]) {
      ++differ;
      first = std::min(first, i);
    }
  }
  EXPECT_EQ(differ, 0u) << "first at frame " << first / 2;
  return peak;
}

bool haveSoundfont() { return std::filesystem::exists(platform::synth::kDefaultSoundfont); }

}  // namespace

TEST(CutDownSoundfont, CraftedSongsSoundTheSame) {
  if (!haveSoundfont()) GTEST_SKIP() << "no General MIDI soundfont";
  const uint32_t q = 96;  // ticks a quarter note, 500 ms at the default tempo
  auto note = [](uint8_t channel, uint8_t key, uint8_t velocity, uint32_t length) {
    return event(0, {uint8_t(0x90 | channel), key, velocity}) + event(length, {uint8_t(0x80 | channel), key, 0});
  };
  struct Case {
    const char* name;
    Bytes file;
    int passes;
  };
  const Case cases[] = {
      {"program changes mid-song on one channel",
       smf(0, q,
           {event(0, {0xC0, 0}) + note(0, 60, 100, q / 2) + event(0, {0xC0, 40}) + note(0, 64, 90, q / 2) +
            event(0, {0xC0, 73}) + note(0, 67, 50, q / 2) + endOfTrack(q)}),
       1},
      {"drum kits on the drum channel, one changed mid-song",
       smf(0, q,
           {event(0, {0xC9, 0}) + note(9, 36, 120, q / 4) + note(9, 38, 80, q / 4) + note(9, 42, 40, q / 4) +
            event(0, {0xC9, 16}) + note(9, 36, 110, q / 4) + note(9, 49, 100, q / 2) + endOfTrack(q)}),
       1},
      {"instruments the soundfont lacks: another bank, a kit it has not",
       smf(0, q,
           {event(0, {0xB0, 0, 77}) + event(0, {0xC0, 19}) + note(0, 55, 100, q / 2) + event(0, {0xC9, 99}) +
            note(9, 38, 100, q / 2) + endOfTrack(q)}),
       1},
      {"notes before any program change: the piano and the standard kit",
       smf(0, q, {note(3, 72, 100, q / 2) + note(9, 40, 100, q / 2) + endOfTrack(q / 2)}), 1},
      {"a bank selected late in a pass meets the program change of the next",
       smf(0, q,
           {event(0, {0xC1, 48}) + note(1, 60, 100, q / 2) + event(0, {0xB1, 0, 8}) + note(1, 62, 100, q / 2) +
            endOfTrack(0)}),
       3},
      {"events of two tracks at nearly the same time",
       smf(1, q,
           {event(10, {0xC2, 24}) + note(2, 50, 100, q) + endOfTrack(0),
            event(10, {0x92, 52, 100}) + event(0, {0xC2, 33}) + event(q, {0x82, 52, 0}) + endOfTrack(0)}),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GT(expectSameMusic(song(c.file), c.passes, 3 * kRate), 0.01f);
  }
}

#ifdef QUORIX_HAVE_ASSETGEN
TEST(CutDownSoundfont, TheGamesTracksSoundTheSameFromAFractionOfTheSamples) {
  if (!haveSoundfont()) GTEST_SKIP() << "no General MIDI soundfont";
  TempDir dir("cut-down");
  assetgen::generateAudio(dir.path() / "data", dir.path() / "test");
  std::string error;
  const auto font = platform::soundfont::Soundfont::open(platform::synth::kDefaultSoundfont, error);
  ASSERT_TRUE(font) << error;
  for (int t = 0; t < 10; ++t) {
    SCOPED_TRACE("music" + std::to_string(t));
    const platform::MidiSong s = song(readFile(dir.path() / ("data/music" + std::to_string(t) + ".mid")));
    EXPECT_GT(expectSameMusic(s, 1, 4 * kRate), 0.01f);
    // What the cut-down soundfont reads of the file: well under a tenth of the samples.
    EXPECT_LT(font->cutDown(font->uses(s.info))->sourceBytes(), font->whole()->sourceBytes() / 10);
  }
}
#endif

// Every track change swaps one cut-down soundfont for another. The last one must be deleted when
// nothing plays from it any more: FluidSynth deletes a soundfont still in use from a thread of its
// own, which stays behind (its stack mapped, after its guard page) until the synthesizer goes.
TEST(CutDownSoundfont, TrackChangesLeaveNoThreadsBehind) {
  if (!haveSoundfont()) GTEST_SKIP() << "no General MIDI soundfont";
  TempDir dir("track-changes");
  writeFile(dir.path() / "data/music0.mid", tune(4));
  writeFile(dir.path() / "data/music1.mid",
            smf(0, 96, {event(0, {0xC0, 48}) + event(0, {0x90, 64, 100}) + event(192, {0x80, 64, 0}) + endOfTrack(0)}));
  setenv("QUORIX_AUDIO_OUT", (dir.path() / "out.wav").c_str(), 1);
  unsetenv("QUORIX_SOUNDFONT");
  // Thread stacks' guard pages: mappings of one page that can be neither read nor written.
  auto guards = [] {
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);) {
      const auto dash = line.find('-'), space = line.find(' ');
      const uint64_t from = std::stoull(line.substr(0, dash), nullptr, 16);
      const uint64_t to = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
      if (to - from == 4096 && line.compare(space + 1, 4, "---p") == 0) ++n;
    }
    return n;
  };
  InDirectory in(dir.path());
  testing::internal::CaptureStdout();
  ASSERT_EQ(initSound(), 0);
  ASSERT_EQ(initMidi(-1), 0);
  int before = 0;
  for (int change = 0; change < 24; ++change) {
    playMidi(change % 2 ? "data\\music1.mid" : "data\\music0.mid", 100);
    headless::advance(300);
    if (change == 3) before = guards();
  }
  EXPECT_EQ(guards(), before);
  shutdownSound();
  testing::internal::GetCapturedStdout();
}
