/*
 * Checks the music source and track number as discs are put in, run out or disappear, and as MIDI
 * tracks end. A disc is a pair of image files named in the game folder's xon.ini, put there before
 * the game starts; the tests then switch from MIDI to CD through the options page. In the dumps
 * musicSource is 0 for CD and 1 for MIDI. CD tracks count from 1 and MIDI tracks from 0, so a
 * fall-back shows in both values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/game_script.h"

using namespace testsupport;

namespace fs = std::filesystem;

namespace {

// A game folder with a disc image of the test data beside it, named in xon.ini.
void insertDisc(const GameFolder& folder, const std::string& name) {
  for (const char* ext : {".cue", ".bin"})
    fs::copy_file(fs::path(TESTDATA_DIR) / (name + ext), folder.path() / (name + ext));
  // The image is given by its bare file name, since both files lie in the game folder itself.
  std::ofstream(folder.path() / "xon.ini") << "image=" << name << ".cue\n";
}

// Options page, Music item: MIDI becomes CD.
const char* const switchToCd =
    "wait 50\nkey press DOWN\nkey press RETURN\nkey press DOWN\nkey press DOWN\nkey press RETURN\nwait 20\n";

TEST(Music, CdTracksStepAndWrap) {
  GameFolder folder;
  insertDisc(folder, "cd12");
  LiveGame live(folder);
  live.send(switchToCd);
  Json s = live.dump();
  ASSERT_EQ(s["musicSource"], 0) << "the disc is there";
  EXPECT_EQ(s["currentTrack"], 1);
  live.send("key press COMMA\nwait 20\n");
  EXPECT_EQ(live.dump()["currentTrack"], 12) << "from 1 back to the last track";
  live.send("key press PERIOD\nwait 20\n");
  EXPECT_EQ(live.dump()["currentTrack"], 1) << "from the last on to 1";
  live.send("key press 9\nwait 20\n");
  EXPECT_EQ(live.dump()["currentTrack"], 9) << "with CD music the digit is the track";
  const GameRun result = live.finish();
  EXPECT_EQ(countLines(result.log, "midi stop"), 1);
  EXPECT_EQ(countLines(result.log, "cd play 12"), 1);
  // The text also matches "cd play 12": track 1 was started twice, by the switch and by the wrap,
  // and track 12 once, which makes three.
  EXPECT_EQ(countLines(result.log, "cd play 1"), 3);
}

TEST(Music, DigitBeyondAShortDiscPlaysTrackOne) {
  GameFolder folder;
  insertDisc(folder, "cd5");
  LiveGame live(folder);
  live.send(switchToCd);
  // CD music begins at track 1, so moving to 3 first shows that the 1 below comes from pressing 7
  // on a disc of five tracks.
  live.send("key press 3\nwait 20\n");
  EXPECT_EQ(live.dump()["currentTrack"], 3);
  live.send("key press 7\nwait 20\n");
  EXPECT_EQ(live.dump()["currentTrack"], 1);
}

TEST(Music, CdTrackThatEndsIsFollowedByTheNext) {
  GameFolder folder;
  insertDisc(folder, "cd5");
  LiveGame live(folder);
  live.send(switchToCd);
  live.send("key press 5\nwait 20\n");  // the last track, 2 seconds long
  live.send("wait 3000\n");
  EXPECT_EQ(live.dump()["currentTrack"], 1) << "after the last comes track 1, within about two seconds";
  // The end of the last track must not be mistaken for a missing disc.
  EXPECT_EQ(live.dump()["musicSource"], 0);
}

TEST(Music, NoDiscFallsBackToMidi) {
  GameFolder folder;
  LiveGame live(folder);
  live.send(switchToCd);
  const Json s = live.dump();
  EXPECT_EQ(s["musicSource"], 1);
  EXPECT_EQ(s["currentTrack"], 0);
  const GameRun result = live.finish();
  EXPECT_EQ(countLines(result.log, "midi data\\music0.mid"), 2) << "at start-up and after the fall-back";
}

TEST(Music, DiscThatGoesAwayFallsBackToMidi) {
  GameFolder folder;
  insertDisc(folder, "cd12");
  LiveGame live(folder);
  live.send(switchToCd);
  ASSERT_EQ(live.dump()["musicSource"], 0);
  // The cue file and xon.ini stay; losing the track data while it plays is enough for the
  // fall-back.
  fs::remove(folder.path() / "cd12.bin");
  live.send("wait 2500\n");
  const Json s = live.dump();
  EXPECT_EQ(s["musicSource"], 1);
  EXPECT_EQ(s["currentTrack"], 0);
  const GameRun result = live.finish();
  EXPECT_EQ(countLines(result.log, "cd stop"), 1);
}

TEST(Music, MidiTrackEndAdvancesExceptWhileStopped) {
  GameFolder folder;
  LiveGame live(folder, "frame 100\n");  // minutes of music: long frames keep the run short
  live.send("wait 200000\n");            // every track lasts under three minutes
  Json s = live.dump();
  EXPECT_GE(s["currentTrack"].get<int>(), 1) << "the first track ended and the next began";
  // More than one track may have ended in 200 seconds, so the number is remembered instead of
  // being fixed at 1.
  const int track = s["currentTrack"].get<int>();
  // The stop button, then more than a track's length: nothing follows.
  live.send("mouse 690 540\nwait 20\nclick left\nwait 20\n");
  s = live.dump();
  ASSERT_TRUE(s["musicStopped"].get<bool>());
  live.send("wait 200000\n");
  EXPECT_EQ(live.dump()["currentTrack"], track);
  // Play starts the current track again.
  live.send("mouse 691 540\nwait 20\nclick left\nwait 20\n");
  EXPECT_FALSE(live.dump()["musicStopped"].get<bool>());
  const GameRun result = live.finish();
  EXPECT_EQ(countLines(result.log, "midi data\\music0.mid"), 1);
  // Track 1 was started once by the advance, and a second time by the play button if it was still
  // the current one: 2 for track 1, 1 for a later track.
  EXPECT_EQ(countLines(result.log, "midi data\\music1.mid"), track >= 1 ? 1 + (track == 1) : 0);
}

}  // namespace
