// MIDI music end to end on the headless backend, where music time is the virtual tick counter:
// the log lines of a play and of a real stop, and when one pass of a segment has ended.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "audio/midi.h"
#include "fixtures.h"
#include "platform/common/midi_synth.h"
#include "platform/headless/headless.h"
#include "sf2_fixture.h"

using namespace fixtures;

namespace {

using Lines = std::vector<std::string>;

// Gives each test a private folder of songs as its current directory, so paths such as
// data\music0.mid resolve inside it. in_ is declared after dir_ so that, even without TearDown,
// the old directory is restored before the folder is deleted.
class MidiMusic : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(platform::synth::kDefaultSoundfont)) GTEST_SKIP() << "no General MIDI soundfont";
    // An inherited value would make initMidi use a different soundfont from the one whose presence
    // was just checked.
    unsetenv("QUORIX_SOUNDFONT");
    writeFile(dir_.path() / "data/music0.mid", tune(6));                             // 3 seconds
    // The note-on has its key but no velocity byte, so the track ends inside a message and the
    // file is refused.
    writeFile(dir_.path() / "data/music1.mid", smf(0, 96, {event(0, {0x90, 60})}));  // cut short
    writeFile(dir_.path() / "data/music3.mid", tune(2));                             // 1 second
    midiAvailable = true;
    ASSERT_EQ(initMidi(-1), 0);
    in_.emplace(dir_.path());
  }
  void TearDown() override {
    // Stopping inside logged() captures a possible "midi stop" line instead of leaving it in the
    // test's output.
    logged([] { stopMidi(); });
    in_.reset();
    midiAvailable = true;
  }
  TempDir dir_{"midi"};
  std::optional<InDirectory> in_;
};

}  // namespace

TEST_F(MidiMusic, OnePassEndsInMusicTimeWhileTheRepeatsGoOn) {
  EXPECT_EQ(logged([] {
              loadMidi("data\\music0.mid");
              playMidi("data\\music0.mid", 100);
            }),
            Lines{"midi data\\music0.mid"});
  EXPECT_TRUE(midiStillPlaying());
  // Six quarter notes of 500 ms make a pass of 3000 ms: still playing at 2999, over one tick
  // later.
  headless::advance(2999);
  EXPECT_TRUE(midiStillPlaying());
  headless::advance(1);
  EXPECT_FALSE(midiStillPlaying());
  // The repeats still sound: stopping now is a real stop, and only the first stop says so.
  EXPECT_EQ(logged([] { stopMidi(); }), Lines{"midi stop"});
  EXPECT_EQ(logged([] { stopMidi(); }), Lines{});
}

TEST_F(MidiMusic, StoppingAfterTheLastPassSaysNothing) {
  logged([] { playMidi("data\\music3.mid", 1); });
  // The count of 1 is one repeat after the first pass, so the 1000 ms song sounds for 2000 ms: a
  // stop at 1999 is still logged, one at 2000 is not.
  headless::advance(1999);
  EXPECT_EQ(logged([] { stopMidi(); }), Lines{"midi stop"});
  logged([] { playMidi("data\\music3.mid", 1); });
  headless::advance(2000);
  EXPECT_EQ(logged([] { stopMidi(); }), Lines{});
}

TEST_F(MidiMusic, PlayingAnotherTrackStopsTheOneThatPlays) {
  logged([] { playMidi("data\\music0.mid", 100); });
  headless::advance(500);
  EXPECT_EQ(logged([] {
              stopMidi();
              loadMidi("data\\music3.mid");
              playMidi("data\\music3.mid", 100);
            }),
            (Lines{"midi stop", "midi data\\music3.mid"}));
  // The new pass is timed from its own start, not from the 500 ms already spent on the first
  // track.
  headless::advance(999);
  EXPECT_TRUE(midiStillPlaying());
  headless::advance(1);
  EXPECT_FALSE(midiStillPlaying());
}

TEST_F(MidiMusic, DamagedOrMissingFilesPlayNothingAndNeverEnd) {
  // A FIFO is not waited on; a file larger than memory (sparse) is refused on its size.
  ASSERT_EQ(mkfifo((dir_.path() / "data/music4.mid").c_str(), 0644), 0);
  writeFile(dir_.path() / "data/music5.mid", tune(2));
  // 40 << 30 is 40 GiB; growing the file only changes its stated size, and the valid song stays at
  // its front.
  std::filesystem::resize_file(dir_.path() / "data/music5.mid", std::uintmax_t{40} << 30);
  // music2.mid is never written, so it stands for the missing file.
  for (const char* path : {"data\\music1.mid", "data\\music2.mid", "data\\music4.mid", "data\\music5.mid"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(logged([&] { playMidi(path, 100); }), Lines{});
    headless::advance(600000);
    // A play that failed never reports its pass as ended, even after ten minutes of music time.
    EXPECT_TRUE(midiStillPlaying());
  }
}

TEST_F(MidiMusic, LoadingTracksPlaysNothing) {
  // The closing stopMidi would log "midi stop" if a load had started anything.
  EXPECT_EQ(logged([] {
              for (const char* path : {"data\\music0.mid", "data\\music1.mid", "data\\music3.mid"}) loadMidi(path);
              stopMidi();
            }),
            Lines{});
}

TEST_F(MidiMusic, WithoutMidiEveryCallReturnsAtOnce) {
  midiAvailable = false;
  EXPECT_EQ(logged([] {
              loadMidi("data\\music0.mid");
              playMidi("data\\music0.mid", 100);
              stopMidi();
            }),
            Lines{});
  EXPECT_TRUE(midiStillPlaying());
}

TEST(MidiSetup, NoSoundfontIsAFailedSetUp) {
  // The threadsafe style runs the test afresh in a new process instead of continuing in a bare
  // fork, which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The environment change stays in the child. Exit code 3 means initMidi returned non-zero, and
  // the pattern is matched against the child's stderr.
  EXPECT_EXIT(
      {
        setenv("QUORIX_SOUNDFONT", "/nonexistent/quorix.sf2", 1);
        std::_Exit(initMidi(-1) != 0 ? 3 : 4);
      },
      testing::ExitedWithCode(3), "no General MIDI soundfont");
}

TEST(MidiSetup, ADamagedSoundfontIsAFailedSetUpThatSaysWhat) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir("damaged-soundfont");
  Sf2 font;
  font.samples = {{"s", std::vector<int16_t>(100, 7)}};
  font.instruments = {{"i", {{Sf2::sample(0)}}}};
  font.presets = {{"p", 0, 0, {{Sf2::instrument(0)}}}};
  const Bytes whole = font.build();
  writeFile(dir.path() / "cut.sf2", Bytes(whole.begin(), whole.end() - 30));
  EXPECT_EXIT(
      {
        setenv("QUORIX_SOUNDFONT", (dir.path() / "cut.sf2").c_str(), 1);
        const int code = initMidi(-1) != 0 ? 3 : 4;
        // The child ran the test from its start, so this folder is its own: _Exit would leave it.
        std::error_code ignored;
        std::filesystem::remove_all(dir.path(), ignored);
        std::_Exit(code);
      },
      testing::ExitedWithCode(3), "cannot use the soundfont .*cut.sf2: its RIFF size is not its file size");
}
