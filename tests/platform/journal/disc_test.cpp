// The run's CD calls against the disc here, over a CUE/BIN image: a playback with sound on (the
// on-screen replay) opens, plays, stops and closes the disc as the run did, pauses it while the
// viewer mutes, and stops it when the playback ends; a playback without sound (the verifier,
// game-script) never touches it. The game's answers are the journal's in every case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/journal/seam.h"
#include "tests/audio/fixtures.h"
#include "xon/xon.h"

// The library itself, past the recording layer the link puts in front of it.
extern "C" {
int32_t __real_Xon_CD_init(void);
int32_t __real_Xon_CD_play_track(int32_t track);
int32_t __real_Xon_CD_is_playing(void);
int32_t __real_Xon_CD_stop(void);
int32_t __real_Xon_CD_close(void);
}

namespace {

using namespace fixtures;

struct BufferSink : seam::Sink {
  std::vector<uint8_t> bytes;
  void append(const void* data, size_t size) override {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  void endFrame(uint32_t) override {}
};

// The disc plays silently on this clock, each track for its length; it stands still here.
uint32_t discClock() { return 5000; }

// Three audio tracks of silence, of 150, 75 and 30 sectors.
std::string writeImage(const std::filesystem::path& dir) {
  const std::string cue =
      "FILE \"disc.bin\" BINARY\n"
      "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
      "  TRACK 03 AUDIO\n    INDEX 01 00:03:00\n";
  writeFile(dir / "disc.cue", text(cue));
  writeFile(dir / "disc.bin", filled(size_t{255} * 2352, 0));
  return (dir / "disc.cue").string();
}

// The run's calls, in the order the game makes them: start-up, a track, the poll that finds it
// over (still playing, the disc still there), the next track, and the stop at quit.
const std::vector<std::function<int32_t()>> kRun = {
    [] { return Xon_CD_init(); },        [] { return Xon_CD_get_num_tracks(); }, [] { return Xon_CD_play_track(1); },
    [] { return Xon_CD_is_playing(); },  [] { return Xon_CD_pause(); },          [] { return Xon_CD_resume(); },
    [] { return Xon_CD_play_track(2); }, [] { return Xon_CD_stop(); },           [] { return Xon_CD_close(); },
};

class ReplayedCd : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = writeImage(dir_.path());
    setenv("QUORIX_CD_IMAGE", image_.c_str(), 1);
    Xon_set_clock(discClock);
  }
  void TearDown() override {
    seam::stopPlayback();
    seam::abandonRecording();
    __real_Xon_CD_stop();
    __real_Xon_CD_close();
    Xon_set_clock(nullptr);
    unsetenv("QUORIX_CD_IMAGE");
  }
  TempDir dir_{"replay-cd"};
  std::string image_;
};

}  // namespace

TEST_F(ReplayedCd, TheDiscHereFollowsTheRunOnlyWithSound) {
  struct Case {
    const char* name;
    bool sound;
    bool discHere = true;                    // off: the image is gone on the replaying machine
    bool alreadyPlaying = false;             // the disc here plays track 3 before the playback starts
    std::map<size_t, bool> muteBefore = {};  // muteCdAudio before the run's call of that index
    std::string playing;                     // after each call: P the disc here plays, - it does not
    size_t callsRun = kRun.size();
    bool playingAfterPlayback = false;
  };
  const std::vector<Case> cases = {
      {"sound on: the run's tracks play here and stop where it stopped", true, true, false, {}, "--PPPPP--"},
      {"sound off: a disc already playing is neither stopped nor started",
       false,
       true,
       true,
       {},
       "PPPPPPPPP",
       kRun.size(),
       true},
      {"sound off: nothing plays", false, true, false, {}, "---------"},
      {"muted before the run's track: it waits and starts with the sound",
       true,
       true,
       false,
       {{2, true}, {4, false}},
       "----PPP--"},
      {"muted while a track plays: paused, then resumed", true, true, false, {{3, true}, {6, false}}, "--P---P--"},
      {"a stop while muted leaves nothing to resume", true, true, false, {{3, true}, {8, false}}, "--P------"},
      {"no disc here: the run's answers all the same, nothing plays", true, false, false, {}, "---------"},
      {"the replay ends mid-track: the disc stops with it", true, true, false, {}, "--PP", 4},
      {"the replay ends while muted with a track waiting: nothing starts", true, true, false, {{2, true}}, "---", 3},
  };

  // The run, recorded against the image.
  std::vector<int32_t> recorded;
  BufferSink sink;
  seam::startRecording(sink);
  for (const auto& call : kRun) recorded.push_back(call());
  seam::finishRecording();
  ASSERT_EQ(recorded[0], 0) << "the image is no CD";
  ASSERT_EQ(recorded[3], 1);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.discHere) setenv("QUORIX_CD_IMAGE", (dir_.path() / "gone.cue").c_str(), 1);
    if (c.alreadyPlaying) {
      ASSERT_EQ(__real_Xon_CD_init(), 0);
      ASSERT_EQ(__real_Xon_CD_play_track(3), 0);
    }
    seam::PlaybackOptions options;
    options.drawing = false;
    options.sound = c.sound;
    options.complete = true;
    seam::startPlayback(sink.bytes.data(), sink.bytes.size(), options);
    std::string playing;
    for (size_t i = 0; i < c.callsRun; ++i) {
      if (const auto mute = c.muteBefore.find(i); mute != c.muteBefore.end()) seam::muteCdAudio(mute->second);
      EXPECT_EQ(kRun[i](), recorded[i]) << "call " << i;
      playing += __real_Xon_CD_is_playing() ? 'P' : '-';
    }
    EXPECT_EQ(playing, c.playing);
    seam::stopPlayback();
    EXPECT_EQ(__real_Xon_CD_is_playing() != 0, c.playingAfterPlayback);
    __real_Xon_CD_stop();
    __real_Xon_CD_close();
    setenv("QUORIX_CD_IMAGE", image_.c_str(), 1);
  }
}
