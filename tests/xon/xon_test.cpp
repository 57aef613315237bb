// libXon against CUE/BIN images made here: the calling order the game keeps, tracks that end on
// the injected clock, a disc that goes away, damaged images that are no CD, and where the
// setting comes from. One test plays through SDL's disk driver to see the sectors reach a device,
// one without SDL.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "../audio/fixtures.h"
#include "tests/support/turkish_locale.h"
#include "xon/cue.h"
#include "xon/settings.h"
#include "xon/xon.h"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// One CD audio sector holds 588 stereo frames of four bytes each, 588 * 4 = 2352. At 44100 frames
// a second that makes 75 sectors a second, from which the tests get their times.
constexpr size_t kSector = 2352;

// Milliseconds, shared by all tests that install fakeClock. Time stands still until a test adds to
// it, so the exact millisecond at which a track ends can be checked.
uint32_t fakeNow = 0;
uint32_t fakeClock() { return fakeNow; }

// 75 sectors last one second, so {150} is a track of two seconds. With audio false, writeImage
// labels the track MODE1/2352 and fills it with zero bytes of the same sector size.
struct TrackSpec {
  uint32_t sectors;
  bool audio = true;
};

// The samples of track `number`: left = 1000 * number + frame % 500, right its negative.
Bytes trackSamples(int number, uint32_t sectors) {
  // Tracks 1 to 32 stay within 16 signed bits and no two of them share a left value: track 2 runs
  // from 2000 to 2499, track 3 from 3000 to 3499. A stretch of samples therefore tells which track
  // it came from.
  Bytes b;
  b.reserve(sectors * kSector);
  for (uint32_t frame = 0; frame < sectors * 588; ++frame) {
    const uint16_t left = uint16_t(1000 * number + int(frame % 500));
    // The negation happens in int and the cast wraps it to two's complement: 2000 becomes 63536,
    // which is -2000 when read as a signed sample.
    const uint16_t right = uint16_t(-left);
    // Low byte first, the sample order that BINARY stands for in a CUE sheet. The first frame of
    // track 2 is D0 07 30 F8.
    b.insert(b.end(), {uint8_t(left), uint8_t(left >> 8), uint8_t(right), uint8_t(right >> 8)});
  }
  return b;
}

// CUE times are minutes:seconds:frames with 75 frames to a second, so a minute is 4500 sectors.
// Sector 150 gives 00:02:00 and sector 225 gives 00:03:00.
std::string msf(uint32_t sector) {
  char s[16];
  std::snprintf(s, sizeof s, "%02u:%02u:%02u", sector / 4500, sector / 75 % 60, sector % 75);
  return s;
}

// Writes NAME.cue and NAME.bin into dir; returns the CUE's path.
fs::path writeImage(const fs::path& dir, const std::string& name, const std::vector<TrackSpec>& tracks) {
  std::string cue = "FILE \"" + name + ".bin\" BINARY\n";
  Bytes bin;
  // Counts the sectors written so far, which is where the next track starts. Lengths of 150, 75
  // and 30 give starts at 0, 150 and 225 and a BIN of 255 sectors.
  uint32_t at = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    char line[64];
    // Track numbers start at 01, and INDEX 01 is taken before the track's own sectors are added to
    // the position, so sheet and BIN agree.
    std::snprintf(line, sizeof line, "  TRACK %02zu %s\n    INDEX 01 %s\n", i + 1,
                  tracks[i].audio ? "AUDIO" : "MODE1/2352", msf(at).c_str());
    cue += line;
    const Bytes data = tracks[i].audio ? trackSamples(int(i + 1), tracks[i].sectors)
                                       : filled(tracks[i].sectors * kSector, 0);
    bin.insert(bin.end(), data.begin(), data.end());
    at += tracks[i].sectors;
  }
  writeFile(dir / (name + ".cue"), text(cue));
  writeFile(dir / (name + ".bin"), bin);
  return dir / (name + ".cue");
}

// Gives each test its own folder with a disc of three tracks (2 s, 1 s and 400 ms), points the
// image variable at it and installs the hand-moved clock. It does not call Xon_CD_init, so a test
// can first change the image, the setting or the sheet, or check the state before init.
class XonImage : public testing::Test {
 protected:
  void SetUp() override {
    cue_ = writeImage(dir_.path(), "disc", {{150}, {75}, {30}});
    setenv(xon::kImageVariable, cue_.c_str(), 1);
    // The counter is global, so it is set back here; otherwise a test would start at the time the
    // one before it left behind.
    fakeNow = 1000;
    // TearDown leaves this clock in place. Tests outside the fixture that need real time pass
    // nullptr to Xon_set_clock themselves.
    Xon_set_clock(fakeClock);
  }
  // Runs after every test of the fixture, also when an ASSERT ended it early or init failed. Stop
  // and close must therefore work without a disc, which expectNoDisc checks as well.
  void TearDown() override {
    Xon_CD_stop();
    Xon_CD_close();
    unsetenv(xon::kImageVariable);
  }
  TempDir dir_{"xon"};
  fs::path cue_;
};

// After a failed init or with no disc, every call is safe and nothing plays.
void expectNoDisc() {
  // Play and pause report failure with a value other than 0, while stop and close still return 0
  // because there is nothing left to do. The last call is a close, so a caller has to init again
  // before it can play.
  EXPECT_EQ(Xon_CD_get_num_tracks(), 0);
  EXPECT_NE(Xon_CD_play_track(1), 0);
  EXPECT_EQ(Xon_CD_is_playing(), 0);
  EXPECT_NE(Xon_CD_pause(), 0);
  Xon_CD_resume();
  EXPECT_EQ(Xon_CD_stop(), 0);
  EXPECT_EQ(Xon_CD_close(), 0);
}

}  // namespace

// Checks both sides of the end: at 999 ms a track of one second still plays, at 1000 ms it is
// over. The end is noticed by asking Xon_CD_is_playing, with no real waiting.
TEST_F(XonImage, TracksPlayTheirLengthOnTheInjectedClock) {
  ASSERT_EQ(Xon_CD_init(), 0);
  EXPECT_EQ(Xon_CD_get_num_tracks(), 3);
  // Success is 0 here, whereas Xon_CD_is_playing answers with a value other than 0 for yes, hence
  // the mix of EXPECT_EQ and EXPECT_NE.
  EXPECT_EQ(Xon_CD_play_track(2), 0);  // 75 sectors: one second
  EXPECT_NE(Xon_CD_is_playing(), 0);
  fakeNow += 999;
  EXPECT_NE(Xon_CD_is_playing(), 0);
  fakeNow += 1;
  EXPECT_EQ(Xon_CD_is_playing(), 0);
  // The game's next-track step: the disc is still there, resume, play on.
  EXPECT_EQ(Xon_CD_pause(), 0);
  Xon_CD_resume();
  EXPECT_EQ(Xon_CD_play_track(3), 0);  // 30 sectors: 400 ms
  fakeNow += 399;
  EXPECT_NE(Xon_CD_is_playing(), 0);
  fakeNow += 1;
  EXPECT_EQ(Xon_CD_is_playing(), 0);
}

// 500 ms of the 2000 are played before the pause, which leaves 1500. The 60000 ms that pass while
// paused must not count, so the track still plays 1499 ms after the resume and ends with the next
// one.
TEST_F(XonImage, PauseHoldsTheTrackUntilResume) {
  ASSERT_EQ(Xon_CD_init(), 0);
  ASSERT_EQ(Xon_CD_play_track(1), 0);  // two seconds
  fakeNow += 500;
  EXPECT_EQ(Xon_CD_pause(), 0);
  // A paused track counts as not playing, so this answer alone does not tell a pause from the end
  // of a track.
  EXPECT_EQ(Xon_CD_is_playing(), 0);
  fakeNow += 60000;
  Xon_CD_resume();
  fakeNow += 1499;
  EXPECT_NE(Xon_CD_is_playing(), 0);
  fakeNow += 1;
  EXPECT_EQ(Xon_CD_is_playing(), 0);
}

// Shows the difference between the two calls: after a stop the disc is still loaded and a track
// can be played at once, after a close it is gone until the next init.
TEST_F(XonImage, StopAndCloseEndThePlay) {
  ASSERT_EQ(Xon_CD_init(), 0);
  ASSERT_EQ(Xon_CD_play_track(1), 0);
  Xon_CD_stop();
  EXPECT_EQ(Xon_CD_is_playing(), 0);
  ASSERT_EQ(Xon_CD_play_track(1), 0);
  Xon_CD_close();
  expectNoDisc();
  // After a close the next use starts again with init.
  ASSERT_EQ(Xon_CD_init(), 0);
  EXPECT_EQ(Xon_CD_play_track(3), 0);
  EXPECT_NE(Xon_CD_is_playing(), 0);
}

// The disc has tracks 1 to 3, so 0 and 4 are the nearest wrong numbers on either side. Track 1 is
// running when the loop starts, so the first refused number also shows that a failed play ends the
// track that was playing.
TEST_F(XonImage, TrackNumbersOutsideTheDiscPlayNothing) {
  ASSERT_EQ(Xon_CD_init(), 0);
  ASSERT_EQ(Xon_CD_play_track(1), 0);
  for (int32_t number : {0, 4, -1, 99}) {
    SCOPED_TRACE(number);
    EXPECT_NE(Xon_CD_play_track(number), 0);
    EXPECT_EQ(Xon_CD_is_playing(), 0);
  }
}

// The image is damaged while track 1 plays, after a successful init, so the player has to notice
// the loss later than at opening.
TEST_F(XonImage, ADiscThatGoesAwayIsGone) {
  // The lambdas capture nothing and so convert to plain function pointers; they get the CUE's path
  // and derive the BIN's path from it.
  struct Case {
    const char* name;
    void (*takeAway)(const fs::path& cue);
  };
  const Case cases[] = {
      {"BIN removed", [](const fs::path& cue) { fs::remove(fs::path(cue).replace_extension(".bin")); }},
      {"CUE removed", [](const fs::path& cue) { fs::remove(cue); }},
      {"BIN cut short",
       [](const fs::path& cue) { fs::resize_file(fs::path(cue).replace_extension(".bin"), 100 * kSector); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils the files, so the whole image is written again before the next init.
    cue_ = writeImage(dir_.path(), "disc", {{150}, {75}, {30}});
    ASSERT_EQ(Xon_CD_init(), 0);
    ASSERT_EQ(Xon_CD_play_track(1), 0);
    ASSERT_NE(Xon_CD_is_playing(), 0);
    c.takeAway(cue_);
    // The clock has not moved since the play began, so a 0 here can only come from the lost disc
    // and not from the track's end. In the cut case 100 of 255 sectors are left, which ends the
    // BIN inside track 1.
    EXPECT_EQ(Xon_CD_is_playing(), 0);
    EXPECT_NE(Xon_CD_pause(), 0);
    EXPECT_NE(Xon_CD_play_track(2), 0);
    // The return values are not checked; the calls only make sure that the next case starts from a
    // closed player.
    Xon_CD_stop();
    Xon_CD_close();
  }
}

// Each case starts from the good three-track image and changes one thing about it, and init must
// then refuse the disc. The full image is 255 sectors long with track 2 at sectors 150 to 224, so
// a cut at 180 falls inside that track.
TEST_F(XonImage, DamagedImagesAreNoCd) {
  struct Case {
    const char* name;
    void (*damage)(const fs::path& dir);
  };
  const Case cases[] = {
      {"no CUE file", [](const fs::path& dir) { fs::remove(dir / "disc.cue"); }},
      {"the CUE names a missing BIN", [](const fs::path& dir) { fs::remove(dir / "disc.bin"); }},
      {"BIN cut inside the second track",
       [](const fs::path& dir) { fs::resize_file(dir / "disc.bin", 180 * kSector); }},
      {"BIN cut inside a sector", [](const fs::path& dir) { fs::resize_file(dir / "disc.bin", 255 * kSector - 1000); }},
      {"empty BIN", [](const fs::path& dir) { fs::resize_file(dir / "disc.bin", 0); }},
      {"CUE of text that is no CUE sheet",
       [](const fs::path& dir) { writeFile(dir / "disc.cue", text("hello\nworld\n")); }},
      {"CUE of binary noise",
       [](const fs::path& dir) {
         Bytes noise;
         // The same bytes come out on every run, so a failure can be repeated. For i = 1, 7919 >>
         // 3 is 989, whose low byte is 221. The largest product, 4095 * 7919, still fits an int.
         for (int i = 0; i < 4096; ++i) noise.push_back(uint8_t(i * 7919 >> 3));
         writeFile(dir / "disc.cue", noise);
       }},
      {"empty CUE", [](const fs::path& dir) { writeFile(dir / "disc.cue", {}); }},
      {"CUE without tracks",
       [](const fs::path& dir) { writeFile(dir / "disc.cue", text("FILE \"disc.bin\" BINARY\n")); }},
      {"CUE cut inside a track entry",
       [](const fs::path& dir) {
         // The text stops in the middle of the time, without a newline, as a file would that was
         // only partly written.
         writeFile(dir / "disc.cue", text("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:0"));
       }},
      {"CUE with absurd times",
       [](const fs::path& dir) {
         // Seconds end at 59 and frames at 74, so two of the three fields are out of range, and 99
         // minutes would also lie far behind the end of the BIN.
         writeFile(dir / "disc.cue", text("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 99:99:99\n"));
       }},
      {"a data disc",
       [](const fs::path& dir) {
         // With no audio track at all the image is refused at init. A disc that mixes data and
         // audio is accepted, see ADataTrackDoesNotPlay.
         writeImage(dir, "disc", {{150, false}});
       }},
      // What libcdio mishandles: it reads past its tables for a sheet that starts high, and keeps
      // the CD-TEXT file's name and a track's repeated ISRC for ever.
      {"a sheet starting at TRACK 99",
       [](const fs::path& dir) {
         writeFile(dir / "disc.cue", text("FILE \"disc.bin\" BINARY\n  TRACK 99 AUDIO\n    INDEX 01 00:00:00\n"));
       }},
      {"a CDTEXTFILE line",
       [](const fs::path& dir) {
         writeFile(dir / "disc.cue", text("CDTEXTFILE \"disc.cdt\"\nFILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n"
                                          "    INDEX 01 00:00:00\n"));
       }},
      {"a track with two ISRC lines",
       [](const fs::path& dir) {
         // The repeated ISRC line is what makes this sheet bad. One such line in each track is
         // accepted, as a case of the XonCueSheet test shows.
         writeFile(dir / "disc.cue", text("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    ISRC USRC17607839\n"
                                          "    ISRC USRC17607840\n    INDEX 01 00:00:00\n"));
       }},
      // libcdio would play disc.bin, named after the sheet, whatever the sheet names.
      {"the sheet names another BIN than the one named after it",
       [](const fs::path& dir) {
         // Both BIN files exist and hold the same bytes, so the refusal comes from the differing
         // name and not from a missing file.
         fs::copy_file(dir / "disc.bin", dir / "other.bin");
         writeFile(dir / "disc.cue", text("FILE \"other.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
       }},
      {"the setting names a folder", [](const fs::path& dir) { setenv(xon::kImageVariable, dir.c_str(), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cue_ = writeImage(dir_.path(), "disc", {{150}, {75}, {30}});
    // Set again for each case, because a case may point the variable elsewhere, as the one with
    // the folder does.
    setenv(xon::kImageVariable, cue_.c_str(), 1);
    c.damage(dir_.path());
    EXPECT_NE(Xon_CD_init(), 0);
    expectNoDisc();
  }
}

// A BIN that is no file of sectors is no disc, and says so on stderr with the image's name.
TEST_F(XonImage, AnImageThatCannotBePlayedIsNamed) {
  // Opening a FIFO for reading normally waits for a writer, and reading /dev/zero never comes to
  // an end, so a player that did not check the kind of file could hang here.
  struct Case {
    const char* name;
    void (*make)(const fs::path& bin);
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& bin) { ASSERT_EQ(mkfifo(bin.c_str(), 0644), 0); }},
      {"a folder", [](const fs::path& bin) { fs::create_directory(bin); }},
      {"a link to /dev/zero", [](const fs::path& bin) { fs::create_symlink("/dev/zero", bin); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cue_ = writeImage(dir_.path(), "disc", {{150}, {75}, {30}});
    setenv(xon::kImageVariable, cue_.c_str(), 1);
    // The good BIN has to go first: mkfifo and create_symlink fail when the name is already taken,
    // and a folder cannot replace a file.
    fs::remove(dir_.path() / "disc.bin");
    c.make(dir_.path() / "disc.bin");
    // Only the init is captured, so the message looked for below must come from that call.
    testing::internal::CaptureStderr();
    EXPECT_NE(Xon_CD_init(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("disc.bin"), std::string::npos) << said;
    EXPECT_NE(said.find("no CD music"), std::string::npos) << said;
    expectNoDisc();
    // remove_all also takes a folder, and for a link it removes the link, not its target. Were the
    // FIFO or the link left in place, the next writeImage would write into it instead of making a
    // new file.
    fs::remove_all(dir_.path() / "disc.bin");
  }
}

// Data tracks keep their place in the numbering: the disc counts two tracks, track 1 refuses to
// play and track 2 is the music.
TEST_F(XonImage, ADataTrackDoesNotPlay) {
  cue_ = writeImage(dir_.path(), "mixed", {{30, false}, {75}});
  // The image has another name than the one SetUp made, so the variable must be moved to it before
  // init.
  setenv(xon::kImageVariable, cue_.c_str(), 1);
  ASSERT_EQ(Xon_CD_init(), 0);
  EXPECT_EQ(Xon_CD_get_num_tracks(), 2);
  EXPECT_NE(Xon_CD_play_track(1), 0);
  EXPECT_EQ(Xon_CD_is_playing(), 0);
  EXPECT_EQ(Xon_CD_play_track(2), 0);
  EXPECT_NE(Xon_CD_is_playing(), 0);
}

// SetUp has already named a good image, but nothing opens it before Xon_CD_init is called.
TEST_F(XonImage, CallsBeforeInitFindNoDisc) { expectNoDisc(); }

// Only the sheet is replaced; the BIN is still the 255 sectors from SetUp. Track 2 has its pregap
// at 00:01:70, sector 145, and its music at sector 150. It must last from there to sector 225, 75
// sectors or 1000 ms; counted from the pregap it would last about 1067 ms.
TEST_F(XonImage, ASheetAsRippersWriteItPlays) {
  // The three bytes in front are the UTF-8 byte order mark, and the lines end in CRLF, so the
  // reader has to cope with both before it sees a keyword.
  writeFile(cue_,
            text("\xEF\xBB\xBFREM GENRE Game\r\nTITLE \"Quorix\"\r\nFILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n"
                 "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    FLAGS DCP\r\n    INDEX 00 00:01:70\r\n"
                 "    INDEX 01 00:02:00\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:03:00\r\n"));
  ASSERT_EQ(Xon_CD_init(), 0);
  EXPECT_EQ(Xon_CD_get_num_tracks(), 3);
  ASSERT_EQ(Xon_CD_play_track(2), 0);
  fakeNow += 999;
  EXPECT_NE(Xon_CD_is_playing(), 0);
  fakeNow += 1;
  EXPECT_EQ(Xon_CD_is_playing(), 0);
}

// Init is called three times without a close between. The last call must fail although the ones
// before it opened a disc, so each init looks up the setting anew.
TEST_F(XonImage, TheEnvironmentWinsOverTheSettingsFile) {
  InDirectory in(dir_.path());
  writeFile("xon.ini", text("# the game folder's disc\n[cd]\nImage = \"disc.cue\"\n"));
  // SetUp has set the variable, and it would hide the settings file from the first check.
  unsetenv(xon::kImageVariable);
  EXPECT_EQ(Xon_CD_init(), 0) << "the settings file names the image";
  setenv(xon::kImageVariable, "", 1);
  EXPECT_EQ(Xon_CD_init(), 0) << "an empty variable counts as unset";
  setenv(xon::kImageVariable, (dir_.path() / "missing.cue").c_str(), 1);
  EXPECT_NE(Xon_CD_init(), 0) << "the variable wins, even when it names nothing";
}

// Neither the settings file nor the sheet is waited on when it is a FIFO.
TEST_F(XonImage, FifosAreNoSettingsAndNoSheet) {
  InDirectory in(dir_.path());
  // Without this the variable would answer for the setting and the FIFO would not be looked at.
  unsetenv(xon::kImageVariable);
  ASSERT_EQ(mkfifo("xon.ini", 0644), 0);
  EXPECT_EQ(xon::discImageSetting(), "");
  ASSERT_EQ(mkfifo("fifo.cue", 0644), 0);
  setenv(xon::kImageVariable, (dir_.path() / "fifo.cue").c_str(), 1);
  EXPECT_NE(Xon_CD_init(), 0);
  expectNoDisc();
}

// The cases fix the format: the last image line wins, section headings make no difference, and #
// or ; starts a comment line. Blanks around key and value and a pair of quotation marks are
// dropped, while blanks inside the value stay. The key must match as a whole, so "images" is
// another key.
TEST(XonSettings, ReadsTheImageLine) {
  struct Case {
    const char* text;
    const char* image;
  };
  const Case cases[] = {
      {"image=cd/game.cue\n", "cd/game.cue"},
      {"  IMAGE  =  /discs/Quorix Soundtrack.cue  \r\n", "/discs/Quorix Soundtrack.cue"},
      {"image=\"with quotes.cue\"", "with quotes.cue"},
      {"# image=commented.cue\n; image=also.cue\n", ""},
      {"[xon]\nimage=first.cue\nimage=second.cue\n", "second.cue"},
      {"images=other.cue\nimage\nvolume=3\n", ""},
      {"image=\n", ""},
      {"", ""},
      {"\xEF\xBB\xBFimage=marked.cue\r\n", "marked.cue"},
      {"\xEF\xBB\xBFIMAGE=MARKED.cue\r\n", "MARKED.cue"},
  };
  // Key names compare in ASCII whatever the locale: under Turkish rules a locale makes I no i.
  for (const bool turkish : {false, true}) {
    // A machine without the Turkish locale ends the loop here, after the pass in the default
    // locale has already run all cases.
    if (turkish && !testsupport::useTurkishLocale()) break;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (turkish ? " (tr_TR)" : ""));
      std::istringstream in(c.text);
      EXPECT_EQ(xon::imageFromSettings(in), c.image);
    }
  }
  // Puts the C locale back, so that the tests that follow do not run under Turkish rules.
  testsupport::useCLocale();
}

// Works on text alone, without any files. An accepted sheet must give the start sector of each
// track, a refused one no sheet but a reason in the error field.
TEST(XonCueSheet, AcceptsPlainSheetsAndRefusesTheRest) {
  struct Case {
    const char* name;
    // A std::string and not a char pointer, so that the case with a NUL byte keeps all its 34
    // characters: 16 for the first line with its NUL and newline, 18 for the second.
    std::string text;
    std::vector<uint32_t> starts;  // empty: refused
  };
  const std::string file = "FILE \"disc.bin\" BINARY\n";
  const Case cases[] = {
      {"two tracks", file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:02:00\n", {0, 150}},
      {"what rippers write: notes, a pregap index, CRLF, a byte order mark, lower case",
       "\xEF\xBB\xBFREM GENRE Game\r\nPERFORMER \"Quorix Band\"\r\nTITLE \"Soundtrack\"\r\nfile \"disc.bin\" binary\r\n"
       "  track 01 audio\r\n    FLAGS DCP\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n"
       "    INDEX 00 00:01:74\r\n    INDEX 01 00:02:00\r\n",
       {0, 150}},
      {"a data track first",
       file + "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n",
       {0, 4500}},
      {"no FILE", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n", {}},
      {"two FILEs", file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\n" + file + "TRACK 02 AUDIO\nINDEX 01 00:00:00\n", {}},
      {"big-endian samples", "FILE \"disc.bin\" MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", {}},
      {"2048-byte sectors", file + "TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", {}},
      {"tracks out of order", file + "TRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:02:00\n", {}},
      {"track without INDEX 01", file + "TRACK 01 AUDIO\nINDEX 00 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:02:00\n", {}},
      {"last track without INDEX 01", file + "TRACK 01 AUDIO\n", {}},
      {"index times going back", file + "TRACK 01 AUDIO\nINDEX 01 00:02:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n", {}},
      {"75 frames", file + "TRACK 01 AUDIO\nINDEX 01 00:00:75\n", {}},
      {"60 seconds", file + "TRACK 01 AUDIO\nINDEX 01 00:60:00\n", {}},
      {"PREGAP, whose silence is not in the BIN", file + "TRACK 01 AUDIO\nPREGAP 00:02:00\nINDEX 01 00:00:00\n", {}},
      {"unclosed quotation mark", "FILE \"disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", {}},
      {"a NUL byte", file + std::string("TRACK 01 AUDIO\0\nINDEX 01 00:00:00\n", 34), {}},
      {"the first track not 01", file + "TRACK 99 AUDIO\nINDEX 01 00:00:00\n", {}},
      {"the first track 02", file + "TRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 00:02:00\n", {}},
      {"a CD-TEXT file", "CDTEXTFILE \"disc.cdt\"\n" + file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\n", {}},
      {"a catalogue number and a recording code in each track",
       "CATALOG 1234567890123\n" + file + "TRACK 01 AUDIO\nISRC USRC17607839\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n" +
           "ISRC USRC17607840\nINDEX 01 00:02:00\n",
       {0, 150}},
      {"two catalogue numbers",
       "CATALOG 1234567890123\nCATALOG 1234567890124\n" + file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\n",
       {}},
      {"a track with two recording codes",
       file + "TRACK 01 AUDIO\nISRC USRC17607839\nINDEX 01 00:00:00\nISRC USRC17607840\n",
       {}},
      {"larger than a sheet", file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\n" + std::string(70000, ' '), {}},
  };
  for (const bool turkish : {false, true}) {
    if (turkish && !testsupport::useTurkishLocale()) break;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (turkish ? " (tr_TR)" : ""));
      const xon::CueResult r = xon::readCueSheet(c.text);
      // Fails when a good sheet is refused or a bad one accepted, and prints the reader's reason.
      // ASSERT is needed because the lines below use the sheet.
      ASSERT_EQ(r.sheet.has_value(), !c.starts.empty()) << r.error;
      if (!r.sheet) continue;
      EXPECT_EQ(r.sheet->file, "disc.bin");
      std::vector<uint32_t> starts;
      // The starts are INDEX 01 times in sectors, so 01:00:00 is 4500. A pregap's INDEX 00 does
      // not show up: in the rippers' sheet it stands at sector 149, but track 2 starts at 150.
      for (const xon::CueTrack& t : r.sheet->tracks) starts.push_back(t.start);
      EXPECT_EQ(starts, c.starts);
    }
  }
  testsupport::useCLocale();
}

TEST(XonDevice, WithoutAnOutputATrackStillEndsInRealTime) {
  TempDir dir("xon-silent");
  const fs::path cue = writeImage(dir.path(), "disc", {{150}});  // 2 s, still playing after a slow start
  setenv(xon::kImageVariable, cue.c_str(), 1);
  // SDL finds no driver of this name, so no audio device can be opened and the player has to time
  // the track without one.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  // Takes out the hand-moved clock that the fixture's tests leave behind, so that the player runs
  // on its own.
  Xon_set_clock(nullptr);
  ASSERT_EQ(Xon_CD_init(), 0);
  // Read before the play begins, so the time measured below covers the whole track and cannot come
  // out too short because of a slow start.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Xon_CD_play_track(1), 0);
  EXPECT_NE(Xon_CD_is_playing(), 0);
  // However loaded the machine, a 2 s track ends long before this deadline.
  const auto deadline = start + std::chrono::seconds(60);
  while (Xon_CD_is_playing() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Xon_CD_is_playing(), 0);
  // The player's clock counts whole milliseconds, so its 2 s may end up to 1 ms before ours.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1999));
  Xon_CD_close();
  unsetenv(xon::kImageVariable);
}

TEST(XonDevice, SectorsReachTheDevice) {
  TempDir dir("xon-device");
  const fs::path cue = writeImage(dir.path(), "disc", {{30}, {20}});
  const fs::path raw = dir.path() / "device.raw";
  setenv(xon::kImageVariable, cue.c_str(), 1);
  // SDL's disk driver writes what a sound card would get into the file named by SDL_DISKAUDIOFILE,
  // which makes the output readable as raw samples.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  Xon_set_clock(nullptr);
  ASSERT_EQ(Xon_CD_init(), 0);
  ASSERT_EQ(Xon_CD_play_track(2), 0);
  // Waits at most 500 * 20 ms, ten seconds, for a track of 20 sectors that lasts about 267 ms.
  for (int i = 0; i < 500 && Xon_CD_is_playing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Xon_CD_is_playing(), 0);
  Xon_CD_stop();
  // The device is given back before its file is read, so that the samples are no longer being
  // written.
  Xon_CD_close();
  unsetenv(xon::kImageVariable);

  const Bytes played = readFile(raw);
  const Bytes track = trackSamples(2, 20);
  // Searches instead of comparing from the start, because the device may get silence before and
  // after the track. All 47040 bytes must appear in one piece, so a lost, repeated or altered
  // sample fails the test.
  const auto at = std::search(played.begin(), played.end(), track.begin(), track.end());
  EXPECT_NE(at, played.end()) << "the whole of track 2 reached the device, in order";
}

// Without SDL the player stays silent: each track still lasts its length in real time, and the
// library says once, at the first play, why there is no sound. Each case runs in a fresh process
// (a death test) whose library path puts something that is not SDL under SDL's name.
TEST(XonDevice, WithoutSdlTracksPlaySilentlyAndSayWhyOnce) {
#ifndef XON_SDL2_SONAME
  GTEST_SKIP() << "libXon is built without SDL";
#else
  // In this style the death test starts the test program anew instead of only forking it. That
  // matters here, because the dynamic loader reads the library path when a program starts.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Dl_info xon{};
  // Finds the file libXon was loaded from, which the second case links to under SDL's name: a real
  // library that loads but lacks SDL's functions.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&Xon_CD_init), &xon), 0);
  struct Case {
    const char* name;
    // A std::function, since the second lambda captures the Dl_info and so cannot become a plain
    // function pointer.
    std::function<void(const fs::path&)> make;
    // A pattern for the child's stderr, anchored at both ends: the message must be all there is,
    // so a second copy of it at the second play fails the test.
    const char* said;
  };
  const std::vector<Case> cases = {
      {"a file that is no library", [](const fs::path& p) { writeFile(p, text("not a library\n")); },
       "^libXon: cannot load SDL, CD audio stays silent: [^\n]*\n$"},
      {"a library without SDL's functions (libXon itself)",
       [&](const fs::path& p) { fs::create_symlink(fs::absolute(xon.dli_fname), p); },
       "^libXon: " XON_SDL2_SONAME " lacks functions the CD player needs, CD audio stays silent\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("xon-no-sdl");
    c.make(dir.path() / XON_SDL2_SONAME);
    const fs::path cue = writeImage(dir.path(), "disc", {{30}});  // 400 ms
    setenv(xon::kImageVariable, cue.c_str(), 1);
    setenv("LD_LIBRARY_PATH", dir.path().c_str(), 1);  // read by the loader of the process the test starts
    EXPECT_EXIT(
        {
          using std::chrono::steady_clock;
          Xon_set_clock(nullptr);
          bool ok = Xon_CD_init() == 0;
          // Twice, giving the output back between: the next play tries to open it again.
          for (int round = 0; round < 2 && ok; ++round) {
            // Each round is timed on its own. The track must be playing right after the start,
            // must end within 60 seconds and must have lasted at least 390 ms, which leaves 10 ms
            // of slack below its nominal 400.
            const auto start = steady_clock::now();
            ok = Xon_CD_play_track(1) == 0 && Xon_CD_is_playing() != 0;
            while (ok && Xon_CD_is_playing() && steady_clock::now() - start < std::chrono::seconds(60))
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ok = ok && Xon_CD_is_playing() == 0 && steady_clock::now() - start >= std::chrono::milliseconds(390);
            Xon_CD_close();
            // The close has dropped the disc, so the next round needs an init before it can play.
            ok = ok && Xon_CD_init() == 0;
          }
          // The process ends without destructors; the folder it made for itself goes here.
          std::error_code gone;
          fs::remove_all(dir.path(), gone);
          std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), c.said);
    unsetenv("LD_LIBRARY_PATH");
    unsetenv(xon::kImageVariable);
  }
#endif
}
