// The two text and byte readers the generator relies on: the phrase language
// the tracks are written in, and the WAV reader that takes in the speech.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "audio/compose.h"
#include "audio/wav.h"

using namespace assetgen::audio;

namespace {

// One phrase with the notes it must give. Pitches are MIDI note numbers (C4 is 60) and times are
// ticks, 480 to a quarter note.
struct PhraseCase {
  const char* phrase;
  std::vector<int> pitches;  // every note, in order
  std::vector<Tick> starts;
  Tick end;  // tick after the phrase
};

// A duration stays in force until another is written: in the first case D4 is a quarter like C4,
// so E4 starts at 960 and its half note ends at 1920. A dot adds half (q. is 720), e3 is a triplet
// eighth of 160, and h_e joins 960 and 240. Accidentals may cross the octave: B#3 is 60 and Cb4 is
// 59.
TEST(PhraseTest, NotesDurationsAndChords) {
  const PhraseCase cases[] = {
      {"C4/q D4 E4/h", {60, 62, 64}, {0, 480, 960}, 1920},
      {"A4/q. B4/e C5/h |", {69, 71, 72}, {0, 720, 960}, 1920},
      {"C4/e3 D4 E4 F4/q r/h", {60, 62, 64, 65}, {0, 160, 320, 480}, 1920},
      {"G4/h_e r/e r/q", {67}, {0}, 1920},
      {"C4+E4+G4/w |", {60, 64, 67}, {0, 0, 0}, 1920},
      {"B#3/q Cb4 F#4 Bb4", {60, 59, 66, 70}, {0, 480, 960, 1440}, 1920},
      {"r/q mf >C5' *C5~ r/q", {72, 72}, {480, 960}, 1920},
  };
  for (const PhraseCase& c : cases) {
    SCOPED_TRACE(c.phrase);
    Song s("t", 4, 4, 120, 0, false);
    s.part("p", 0, 0);
    EXPECT_EQ(s.play("p", 0, c.phrase), c.end);
    const auto& notes = s.get("p").notes;
    // Stops here on a wrong count, since the loop below indexes the expected values by note.
    ASSERT_EQ(notes.size(), c.pitches.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i].pitch, c.pitches[i]);
      EXPECT_EQ(notes[i].start, c.starts[i]);
    }
  }
}

TEST(PhraseTest, MiscountedBarsAndBadTokensFailTheBuild) {
  // The first two have bars of 1440 ticks where 4/4 needs 1920; the rest have an unknown note
  // letter, an unknown duration, no octave, and a chord name in place of a note.
  const char* bad[] = {"C4/q C4 C4 |", "C4/h. | C4/q", "H4/q", "C4/x", "C/q", "Cmaj4/q"};
  for (const char* phrase : bad) {
    SCOPED_TRACE(phrase);
    Song s("t", 4, 4, 120, 0, false);
    s.part("p", 0, 0);
    EXPECT_THROW(s.play("p", 0, phrase), std::logic_error);
  }
  Song waltz("t", 3, 4, 120, 0, false);
  waltz.part("p", 0, 0);
  // The dotted half rejected above in 4/4 fills a bar of 3/4: 3 * 480 = 1440.
  EXPECT_NO_THROW(waltz.play("p", 0, "C4/h. | D4/q E4 F4 |"));
}

// Root and bass are semitones above C, while intervals count from the root. A/C# thus has root 9
// and bass 1 but keeps the plain major 0, 4, 7; without a slash the bass equals the root.
TEST(ChordTest, NamesSpellTheirNotes) {
  struct Case {
    const char* name;
    int root, bass;
    std::vector<int> intervals;
  } cases[] = {
      {"C", 0, 0, {0, 4, 7}},          {"F#m", 6, 6, {0, 3, 7}},  {"Bb7", 10, 10, {0, 4, 7, 10}},
      {"Abmaj7", 8, 8, {0, 4, 7, 11}}, {"A/C#", 9, 1, {0, 4, 7}}, {"Dm7b5", 2, 2, {0, 3, 6, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Chord chord = parseChord(c.name);
    EXPECT_EQ(chord.root, c.root);
    EXPECT_EQ(chord.bass, c.bass);
    EXPECT_EQ(chord.intervals, c.intervals);
  }
  EXPECT_THROW(parseChord("Cxyz"), std::logic_error);
}

// A small WAV image: chunks given as (id, body).
Bytes riff(const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes body;
  putText(body, "WAVE");
  for (const auto& [id, data] : chunks) {
    putText(body, id);
    putLe32(body, std::uint32_t(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    // The pad byte is left out of the chunk's own size but counted in the RIFF size, which is
    // taken from the whole body.
    if (data.size() & 1) body.push_back(0);
  }
  Bytes out;
  putText(out, "RIFF");
  putLe32(out, std::uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A 16-byte PCM format body; mono at 22050 Hz and 16 bits gives 44100 bytes a second and 2 bytes a
// frame.
Bytes fmtChunk(int channels, int rate, int bits) {
  Bytes f;
  putLe16(f, 1);
  putLe16(f, channels);
  putLe32(f, rate);
  putLe32(f, rate * channels * bits / 8);
  putLe16(f, channels * bits / 8);
  putLe16(f, bits);
  return f;
}

TEST(WavReaderTest, ReadsPcmAndRefusesDamagedFiles) {
  const Bytes samples = {0x00, 0x40, 0x00, 0xc0};  // +0.5, -0.5
  // Odd-sized chunk before the format: its pad byte must be skipped.
  const auto ok = decodeWav(riff({{"LIST", {1, 2, 3}}, {"fmt ", fmtChunk(1, 22050, 16)}, {"data", samples}}), "ok");
  EXPECT_EQ(ok.sampleRate, 22050);
  ASSERT_EQ(ok.sound.frames(), 2u);
  EXPECT_FLOAT_EQ(ok.sound.channels[0][0], 0.5f);
  EXPECT_FLOAT_EQ(ok.sound.channels[0][1], -0.5f);

  Bytes truncated = riff({{"fmt ", fmtChunk(1, 22050, 16)}, {"LIST", Bytes(8, 0)}, {"data", samples}});
  // Skips the 12-byte RIFF header, the format chunk of 8 + 16 and the LIST id of 4 to reach the
  // low byte of the LIST size, which turns 8 into 255.
  truncated[12 + 8 + 16 + 4] = 0xff;  // LIST claims far more than the file holds
  const Bytes bad[] = {
      Bytes{'R', 'I', 'F', 'F'},
      riff({{"data", samples}}),
      riff({{"fmt ", fmtChunk(1, 22050, 24)}, {"data", samples}}),
      riff({{"fmt ", Bytes(12, 0)}, {"data", samples}}),
      truncated,
  };
  // In order: a file cut off after its id, no format chunk, an unsupported sample width, a format
  // chunk that is too short, and the overlong LIST.
  for (const Bytes& b : bad) EXPECT_THROW(decodeWav(b, "bad"), std::runtime_error);
}

}  // namespace
