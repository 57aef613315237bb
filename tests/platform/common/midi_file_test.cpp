// Reading standard MIDI files: the length of one pass from the tempo map and the last end of
// track, the files refused as damaged, and the instruments a song will select.
#include <gtest/gtest.h>

#include "platform/common/midi_file.h"
#include "tests/audio/fixtures.h"

using namespace fixtures;
using platform::MidiPreset;
using platform::readMidiFile;

namespace {

const Bytes kNote = event(0, {0x90, 60, 100});

Bytes header(uint32_t length, uint16_t format, uint16_t tracks, uint16_t division) {
  return text("MThd") + be32(length) + be16(format) + be16(tracks) + be16(division);
}

}  // namespace

TEST(MidiFile, OnePassLastsFromTheTempoMapToTheLastEndOfTrack) {
  struct Case {
    const char* name;
    Bytes file;
    uint32_t lengthMs;
  };
  const Case cases[] = {
      {"one quarter note at the default 120 beats a minute", smf(0, 96, {kNote + endOfTrack(96)}), 500},
      {"tempo changes in the conductor track, a longer second track",
       smf(1, 96,
           {tempo(0, 500000) + tempo(192, 1000000) + tempo(96, 250000) + endOfTrack(0),
            kNote + event(300, {0x80, 60, 0}) + endOfTrack(180)}),
       1000 + 1000 + 500},
      {"a tempo change in a later track counts for all",
       smf(1, 96, {endOfTrack(0), kNote + tempo(96, 1000000) + endOfTrack(96)}), 500 + 1000},
      {"two tempo changes at one tick: the later in the file wins",
       smf(0, 96, {tempo(0, 250000) + tempo(0, 1000000) + endOfTrack(96)}), 1000},
      {"the end of track's own delta time counts", smf(0, 96, {kNote + endOfTrack(384)}), 2000},
      {"running status", smf(0, 96, {kNote + event(48, {61, 100}) + event(48, {62, 100}) + endOfTrack(0)}), 500},
      {"a track that ends with its chunk, without end of track", smf(0, 96, {kNote + event(192, {0x80, 60, 0})}), 1000},
      {"events after the end of track are not played", smf(0, 96, {kNote + endOfTrack(96) + event(960, {0x80, 60, 0})}),
       500},
      {"an unknown chunk between the tracks is skipped",
       header(6, 1, 2, 96) + mtrk(endOfTrack(96)) + text("XFIH") + be32(3) + Bytes{1, 2, 3} + mtrk(endOfTrack(192)),
       1000},
      {"meta, system exclusive and controllers between the notes",
       smf(0, 96,
           {event(0, {0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'}) + event(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}) +
            event(0, {0xB0, 7, 100}) + event(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}) + kNote + endOfTrack(96)}),
       500},
      {"rounded to the nearest millisecond", smf(0, 3, {tempo(0, 1000) + endOfTrack(2)}), 1},
      {"the longest delta time", smf(0, 96, {endOfTrack(0x0FFFFFFF)}), 1398101328},
      {"no tracks at all", header(6, 1, 0, 96), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = readMidiFile(c.file);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->lengthMs, c.lengthMs);
  }
}

TEST(MidiFile, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    Bytes file;
  };
  const Bytes good = kNote + endOfTrack(96);
  const Case cases[] = {
      {"not a MIDI file", text("RIFF") + be32(6) + be16(0) + be16(1) + be16(96)},
      {"header shorter than its fields", text("MThd") + be32(6) + be16(0)},
      {"header length other than 6", header(7, 0, 1, 96) + Bytes{0} + mtrk(good)},
      {"format 3", header(6, 3, 1, 96) + mtrk(good)},
      {"SMPTE time", header(6, 0, 1, 0xE728) + mtrk(good)},
      {"division zero", header(6, 0, 1, 0) + mtrk(good)},
      {"more tracks than the player takes", header(6, 1, 129, 96) + mtrk(good)},
      {"fewer tracks than the header says", header(6, 1, 2, 96) + mtrk(good)},
      {"track chunk running past the end", header(6, 0, 1, 96) + text("MTrk") + be32(100) + good},
      {"chunk header cut short", header(6, 0, 1, 96) + text("MTr")},
      {"chunk identifier that is not text", header(6, 0, 1, 96) + Bytes{0x80, 'T', 'r', 'k'} + be32(0) + mtrk(good)},
      {"variable-length number of five bytes",
       smf(0, 96, {Bytes{0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100} + endOfTrack(0)})},
      {"variable-length number cut by the chunk end", smf(0, 96, {kNote + Bytes{0x81}})},
      {"data byte at the start of a track", smf(0, 96, {event(0, {60, 100}) + endOfTrack(0)})},
      {"data byte after a meta event, which ends running status",
       smf(0, 96, {kNote + tempo(0, 500000) + event(0, {61, 100}) + endOfTrack(0)})},
      {"tempo of two bytes", smf(0, 96, {event(0, {0xFF, 0x51, 0x02, 0x07, 0xA1}) + endOfTrack(0)})},
      {"tempo of zero", smf(0, 96, {tempo(0, 0) + endOfTrack(96)})},
      {"time signature of three bytes", smf(0, 96, {event(0, {0xFF, 0x58, 0x03, 4, 2, 24}) + endOfTrack(0)})},
      {"end of track with a body", smf(0, 96, {event(0, {0xFF, 0x2F, 0x01, 0x00})})},
      {"meta event running past the chunk", smf(0, 96, {event(0, {0xFF, 0x01, 0x40, 'a', 'b'})})},
      {"system exclusive running past the chunk", smf(0, 96, {event(0, {0xF0, 0x7F, 0x7E})})},
      {"system exclusive escape", smf(0, 96, {event(0, {0xF7, 0x01, 0xF8}) + endOfTrack(0)})},
      {"real-time message", smf(0, 96, {event(0, {0xF8}) + endOfTrack(0)})},
      {"status byte where a data byte belongs", smf(0, 96, {event(0, {0x90, 60, 0x80}) + endOfTrack(0)})},
      {"channel message cut by the chunk end", smf(0, 96, {event(0, {0x90, 60})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(readMidiFile(c.file).has_value());
  }
  // Every cut of a good file is read inside itself: refused, or a shorter song.
  const Bytes song = tune(8);
  for (size_t n = 0; n < song.size(); ++n) {
    const Bytes cut(song.begin(), song.begin() + ptrdiff_t(n));
    EXPECT_FALSE(readMidiFile(cut).has_value()) << n;
  }
}

TEST(MidiFile, ListsTheInstrumentsItsProgramChangesSelect) {
  const Bytes conductor = event(10, {0xB2, 0, 3}) + endOfTrack(100);
  const Bytes part = event(0, {0xC0, 5}) +     // channel 1: bank 0, program 5
                     event(0, {0xB1, 0, 8}) +  // channel 2: bank 8 ...
                     event(0, {0xC1, 4}) +     // ... applies to its next program change
                     event(0, {0xC1, 4}) +     // the same instrument again
                     event(0, {0xB9, 0, 5}) +  // drum channel: bank select ignored
                     event(0, {0xC9, 16}) +    // drum kit 16
                     event(5, {0xC2, 1}) +     // channel 3 at tick 5: before the bank select at tick 10
                     event(15, {0xC2, 2}) +    // at tick 20: after it, so bank 3
                     endOfTrack(0);
  const auto info = readMidiFile(smf(1, 96, {conductor, part}));
  ASSERT_TRUE(info.has_value());
  // Every program a channel selects counts in every bank it selects: the order of events of
  // different tracks at nearly the same time is the player's, and a repeat starts with the bank
  // the last pass left.
  const std::vector<MidiPreset> expected = {{0, 1}, {0, 2}, {0, 4}, {0, 5}, {3, 1}, {3, 2}, {8, 4}, {128, 16}};
  EXPECT_EQ(info->presets, expected);
  EXPECT_EQ(info->channels[1].presets, (std::vector<MidiPreset>{{0, 4}, {8, 4}}));
  EXPECT_EQ(info->channels[9].presets, (std::vector<MidiPreset>{{128, 16}}));
}

TEST(MidiFile, ListsTheNotesEachChannelSounds) {
  const Bytes part = event(0, {0xC0, 5}) + event(0, {0x90, 60, 100}) + event(0, {0x90, 60, 100}) +  // once
                     event(0, {61, 0}) +                                                            // a note-off
                     event(0, {0x99, 36, 127}) + event(0, {0x99, 36, 1}) + endOfTrack(10) +
                     event(0, {0x90, 70, 70});  // after the end of track: never played
  auto info = readMidiFile(smf(0, 96, {part}));
  ASSERT_TRUE(info.has_value());
  using platform::midiNote;
  EXPECT_EQ(info->channels[0].notes, (std::vector<uint16_t>{midiNote(60, 100)}));
  EXPECT_EQ(info->channels[9].notes, (std::vector<uint16_t>{midiNote(36, 1), midiNote(36, 127)}));
  EXPECT_TRUE(info->channels[1].notes.empty());
  EXPECT_FALSE(info->systemExclusive);
  // A system exclusive message may reset the channels or make any of them a drum channel.
  info = readMidiFile(smf(0, 96, {event(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}) + part}));
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->systemExclusive);
  EXPECT_EQ(info->channels[0].presets, (std::vector<MidiPreset>{{0, 0}, {0, 5}, {128, 0}, {128, 5}}));
}

TEST(MidiFile, ChannelsThatSoundBeforeChoosingPlayTheirStartingInstrument) {
  const Bytes part = event(0, {0x90, 60, 100}) +  // channel 0 sounds, then chooses at tick 10
                     event(0, {0xC1, 7}) +        // channel 1 chooses first, then sounds
                     event(0, {0x91, 60, 100}) +
                     event(0, {0x92, 60, 0}) +    // channel 2: a note-off in note-on's clothes
                     event(0, {0x99, 36, 100}) +  // the drum channel never chooses
                     event(10, {0xC0, 20}) + event(0, {0xC2, 30}) + endOfTrack(0);
  const auto info = readMidiFile(smf(0, 96, {part}));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->startingProgramChannels, (1u << 0) | (1u << 9));
  const std::vector<MidiPreset> expected = {{0, 0}, {0, 7}, {0, 20}, {0, 30}, {128, 0}};
  EXPECT_EQ(info->presets, expected);
}
