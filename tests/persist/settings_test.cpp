// "config.ini": what a start makes of the file a player's disk holds, and what a quit writes back.
#include "persist/settings.h"

#include "audio/music.h"
#include "game_folder.h"
#include "tests/support/program_fixture.h"

namespace {

// The four choices a settings file holds, gathered so that one comparison checks them together.
struct Seen {
  int difficulty, track, source;
  bool showFps;
  bool operator==(const Seen&) const = default;
};

// Lets a failed EXPECT_EQ print the fields by name instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{difficulty " << s.difficulty << ", track " << s.track << ", source " << s.source << ", fps "
             << s.showFps << "}";
}

Seen seen() { return {game.difficulty, music.currentTrack, music.musicSource, menu.showFps}; }

// Lowest byte first: 5 gives 5, 0, 0, 0. The cast to unsigned keeps the shifts well defined for
// negative values, so -1 gives four bytes of 255.
Bytes le(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// The 16 bytes of a settings file.
Bytes record(int32_t difficulty, int32_t track, int32_t source, uint8_t fps, Bytes padding = {0, 0, 0}) {
  // Three 4-byte fields, the frame rate byte and three bytes of padding make 4 * 3 + 1 + 3 = 16.
  // The frame rate is passed as a raw byte so that cases can store values other than 0 and 1.
  Bytes bytes;
  for (int32_t field : {difficulty, track, source}) {
    const Bytes b = le(field);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  bytes.push_back(fps);
  bytes.insert(bytes.end(), padding.begin(), padding.end());
  return bytes;
}

Bytes first(Bytes bytes, size_t count) {
  bytes.resize(count);
  return bytes;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Settings : public InGameFolder {
 protected:
  void SetUp() override {
    InGameFolder::SetUp();
    resetProgram();
  }
  // The defaults go in first, so whatever a short or missing file does not supply keeps its
  // default.
  void start() {
    setDefaultSettings();
    readSettings();
  }
};

const Seen defaults{1, 0, MidiSource, true};

TEST_F(Settings, WhatAStartMakesOfTheFile) {
  struct Case {
    const char* what;
    // Tells a missing file from an empty one, as both have no bytes.
    bool present;
    Bytes file;
    Seen expected;
  };
  // Each field is judged by itself, so a bad difficulty leaves a good track alone. The source is
  // settled before the track: with unknown source 2, track 7 passes as a MIDI track, while track
  // 12 with source -1 falls back to 0. In the 7-byte file the track's missing top byte comes from
  // the default 0, which makes 5.
  const Case cases[] = {
      {"no file", false, {}, defaults},
      {"an empty file", true, {}, defaults},
      {"7 bytes: the difficulty and three bytes of the track", true, {2, 0, 0, 0, 5, 0, 0}, {2, 5, MidiSource, true}},
      {"13 bytes: everything but the padding", true, first(record(3, 4, MidiSource, 0), 13), {3, 4, MidiSource, false}},
      {"hard, CD track 5, no frame rate", true, record(2, 5, CdSource, 0), {2, 5, CdSource, false}},
      {"100 bytes: the first 16 count",
       true,
       concat(record(4, 9, MidiSource, 0), noise(84, 7)),
       {4, 9, MidiSource, false}},
      {"every field out of range", true, record(7, 12, 3, 2), defaults},
      {"every field far out of range", true, record(INT32_MIN, INT32_MAX, -1, 255), defaults},
      {"difficulty below easy", true, record(-1, 3, MidiSource, 1), {1, 3, MidiSource, true}},
      {"difficulty above megahard", true, record(5, 3, MidiSource, 1), {1, 3, MidiSource, true}},
      {"easy and megahard stand", true, record(0, 0, MidiSource, 1), {0, 0, MidiSource, true}},
      {"megahard", true, record(4, 0, MidiSource, 1), {4, 0, MidiSource, true}},
      {"MIDI track 10 does not exist", true, record(1, 10, MidiSource, 1), {1, 0, MidiSource, true}},
      {"MIDI track -1", true, record(1, -1, MidiSource, 1), {1, 0, MidiSource, true}},
      {"MIDI track 9 is the last", true, record(1, 9, MidiSource, 1), {1, 9, MidiSource, true}},
      {"CD track 0 does not exist", true, record(1, 0, CdSource, 1), {1, 0, CdSource, true}},
      {"CD track -3", true, record(1, -3, CdSource, 1), {1, 0, CdSource, true}},
      {"a CD track above any disc is left for the music start",
       true,
       record(1, 99, CdSource, 1),
       {1, 99, CdSource, true}},
      {"an unknown source: MIDI, and the track judged as a MIDI track",
       true,
       record(1, 7, 2, 1),
       {1, 7, MidiSource, true}},
      {"an unknown source with a track MIDI lacks", true, record(1, 12, -1, 1), {1, 0, MidiSource, true}},
      {"show FPS 2", true, record(1, 0, MidiSource, 2), defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's file would otherwise still be there for a case that expects none.
    std::filesystem::remove("config.ini");
    if (c.present) writeBytes("config.ini", c.file);
    resetProgram();
    start();
    EXPECT_EQ(seen(), c.expected);
    if (c.present) {
      EXPECT_EQ(readBytes("config.ini"), c.file) << "reading never changes the file";
    }
  }
}

TEST_F(Settings, AQuitWritesTheChoicesAndGivesThePaddingBack) {
  struct Case {
    const char* what;
    Bytes file;
    Bytes expected;
  };
  const Bytes tail = noise(84, 9);
  // The three padding bytes after the frame rate have to survive from the start to the quit, as
  // does anything behind byte 16. The 7-byte file has no padding to give back, so zeros are
  // written.
  const Case cases[] = {
      {"a whole record", record(2, 5, MidiSource, 1, {0xAB, 0xCD, 0xEF}),
       record(4, 3, MidiSource, 0, {0xAB, 0xCD, 0xEF})},
      {"a longer file keeps the rest", concat(record(1, 0, MidiSource, 1, {1, 2, 3}), tail),
       concat(record(4, 3, MidiSource, 0, {1, 2, 3}), tail)},
      {"a 7-byte file becomes a whole record", {0, 0, 0, 0, 1, 0, 0}, record(4, 3, MidiSource, 0)},
      {"a file with every field out of range", record(9, 50, 7, 9, {9, 8, 7}), record(4, 3, MidiSource, 0, {9, 8, 7})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes("config.ini", c.file);
    resetProgram();
    start();
    // These values differ from what each file above holds, so a field that was not written would
    // show.
    game.difficulty = 4;
    music.currentTrack = 3;
    menu.showFps = false;
    writeSettings();
    EXPECT_EQ(readBytes("config.ini"), c.expected);
  }
}

TEST_F(Settings, AnUnchangedRunWritesTheSameBytes) {
  // The padding is not zero, so a save that cleared it would change the file.
  const Bytes file = record(3, 8, MidiSource, 0, {0x10, 0x20, 0x30});
  writeBytes("config.ini", file);
  start();
  writeSettings();
  EXPECT_EQ(readBytes("config.ini"), file);
}

// What a save killed before its rename left beside the file is removed at the next start.
TEST_F(Settings, WhatAStoppedSaveLeftIsRemovedAtStart) {
  const Bytes file = record(2, 1, MidiSource, 1, {0, 0, 0});
  writeBytes("config.ini", file);
  // A leftover has the file's name between two dots and then six characters; the one below has
  // seven and must stay. This one holds a valid record with other values, so taking it for the
  // settings would show as well.
  writeBytes(".config.ini.a1B2c3", record(4, 4, CdSource, 0, {0, 0, 0}));
  writeBytes(".config.ini.a1B2c3d", {1});
  start();
  // The data folder belongs to the test's game folder, not to the settings.
  EXPECT_EQ(namesIn("."), (std::set<std::string>{"config.ini", ".config.ini.a1B2c3d", "data"}));
  EXPECT_EQ(readBytes("config.ini"), file);
}

TEST_F(Settings, AQuitWithoutAFileCreatesNone) {
  start();
  // A changed choice gives the quit something to save, and still no file may appear.
  game.difficulty = 3;
  writeSettings();
  EXPECT_FALSE(std::filesystem::exists("config.ini"));
  EXPECT_EQ(namesIn("."), std::set<std::string>{"data"});
}

}  // namespace
