// The soundfont reader on crafted files: which zones and samples a song's cut-down soundfont
// keeps, the instruments a song's channels resolve to, and damaged files refused without a crash.
#include "platform/common/soundfont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/audio/sf2_fixture.h"

using namespace fixtures;
using platform::midiNote;
using platform::MidiPreset;
using platform::soundfont::Image;
using platform::soundfont::Soundfont;
using platform::soundfont::Use;

namespace {

// The bytes promote to int, so the top one is cast to unsigned before its shift; a value of 0x80
// or more would otherwise land in the sign bit. The caller must make sure that four bytes are
// there.
uint32_t le32at(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// A ramp, so that data read from a wrong offset shows. The bases in kit() keep the ramps apart
// (100 to 139, 200 to 249 and so on), so no value occurs in two samples.
std::vector<int16_t> wave(int n, int16_t base) {
  std::vector<int16_t> w;
  for (int i = 0; i < n; ++i) w.push_back(int16_t(base + i));
  return w;
}

// A piano of three samples by key and velocity, behind a global zone; a drum kit of three; a
// second program sharing the piano's upper instrument; and an instrument whose key range comes
// too late to count as one.
Sf2 kit() {
  Sf2 f;
  using S = Sf2;
  // Instruments name their samples by position in this list and presets name instruments the same
  // way, so a new entry belongs at the end. The damaged-file cases count on these lengths as well.
  f.samples = {{"low soft", wave(40, 100)},   {"low loud", wave(50, 200)}, {"high", wave(60, 300)},
               {"kick", wave(30, 400)},       {"snare", wave(35, 500)},    {"hat", wave(20, 600)},
               {"late range", wave(25, 700)}, {"unused", wave(70, 800)}};
  f.instruments = {
      {"piano low",
       {{{S::pan(10)}},
        {{S::keys(0, 59), S::velocities(0, 63), S::sample(0)}},
        {{S::keys(0, 59), S::velocities(64, 127), S::sample(1)}}}},
      {"piano high", {{{S::sample(2)}}}},
      {"drums",
       {{{S::keys(36, 36), S::sample(3)}}, {{S::keys(38, 38), S::sample(4)}}, {{S::keys(42, 42), S::sample(5)}}}},
      {"late", {{{S::pan(5), S::keys(0, 10), S::sample(6)}}}},
      {"other", {{{S::sample(7)}}}},
  };
  // Here the program comes before the bank, the reverse of MidiPreset: "bright", 5, 0 is
  // MidiPreset{0, 5}, and the kit at 0, 128 is {128, 0}.
  f.presets = {
      {"piano", 0, 0, {{{S::pan(-3)}}, {{S::keys(0, 59), S::instrument(0)}}, {{S::keys(60, 127), S::instrument(1)}}}},
      {"bright", 5, 0, {{{S::instrument(1)}}}},
      {"late", 7, 0, {{{S::instrument(3)}}}},
      {"other", 9, 0, {{{S::instrument(4)}}}},
      {"standard kit", 0, 128, {{{S::instrument(2)}}}},
  };
  return f;
}

std::unique_ptr<Soundfont> readBytes(const Bytes& file, std::string& error) {
  // The lambda shares ownership of this copy, so it can be called for as long as the soundfont
  // holds it, even after the caller's bytes are gone.
  auto bytes = std::make_shared<Bytes>(file);
  return Soundfont::read(
      [bytes](uint64_t at, void* out, size_t n) {
        // The position is tested first so that the subtraction can't wrap, and at + n, which could
        // overflow, is never formed. With 100 bytes, 20 from position 90 are refused, since only
        // 10 remain.
        if (at > bytes->size() || n > bytes->size() - at) return false;
        std::memcpy(out, bytes->data() + at, n);
        return true;
      },
      file.size(), error);
}

// The names of the samples in a soundfont file and each one's 16-bit data from its start to its end.
std::map<std::string, std::vector<int16_t>> samplesOf(const Bytes& file) {
  // chunkAt gives the position of a chunk's id. The size follows at 4 and the data starts at 8,
  // hence the offsets below.
  const size_t smpl = chunkAt(file, "smpl"), shdr = chunkAt(file, "shdr");
  std::map<std::string, std::vector<int16_t>> out;
  if (shdr == std::string::npos) return out;
  // The table ends with a terminal record that is no sample: two samples make 3 * 46 = 138 bytes,
  // and 138 / 46 - 1 = 2.
  const uint32_t count = (le32at(file, shdr + 4) / 46) - 1;
  for (uint32_t s = 0; s < count; ++s) {
    const size_t r = shdr + 8 + s * 46;
    const std::string name(reinterpret_cast<const char*>(&file[r]));
    std::vector<int16_t> data;
    // Start and end count 16-bit samples from the start of the smpl data, not bytes, and the end
    // is exclusive.
    for (uint32_t w = le32at(file, r + 20); w < le32at(file, r + 24); ++w)
      data.push_back(int16_t(file[smpl + 8 + 2 * w] | file[smpl + 9 + 2 * w] << 8));
    out[name] = data;
  }
  return out;
}

}  // namespace

TEST(Soundfont, CutDownKeepsTheZonesTheNotesReachAndTheirSamples) {
  const Sf2 source = kit();
  std::string error;
  const auto font = readBytes(source.build(), error);
  ASSERT_TRUE(font) << error;
  struct Case {
    const char* name;
    std::vector<Use> uses;
    std::set<std::string> samples;
  };
  const MidiPreset piano{0, 0}, bright{0, 5}, late{0, 7}, drums{128, 0};
  // A note is matched as a pair of key and velocity. In the edges case 59 with 63 takes "low soft"
  // and 60 with 64 takes "high"; "low loud" would appear only if key 59 were combined with
  // velocity 64.
  const Case cases[] = {
      {"a soft low note", {{piano, false, {midiNote(40, 30)}}}, {"low soft"}},
      {"a loud low note", {{piano, false, {midiNote(40, 100)}}}, {"low loud"}},
      {"a high note through the other preset zone", {{piano, false, {midiNote(70, 10)}}}, {"high"}},
      {"the edges of the ranges", {{piano, false, {midiNote(59, 63), midiNote(60, 64)}}}, {"low soft", "high"}},
      {"an instrument without notes", {{piano, false, {}}}, {}},
      {"every note", {{piano, true, {}}}, {"low soft", "low loud", "high"}},
      {"two kit notes", {{drums, false, {midiNote(36, 90), midiNote(42, 20)}}}, {"kick", "hat"}},
      {"a kit note it has no sample for", {{drums, false, {midiNote(50, 90)}}}, {}},
      {"an instrument two presets share",
       {{piano, false, {midiNote(40, 30)}}, {bright, false, {midiNote(20, 1)}}},
       {"low soft", "high"}},
      {"a key range after another generator is none", {{late, false, {midiNote(100, 100)}}}, {"late range"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = font->cutDown(c.uses);
    const Bytes cut = image->bytes();
    ASSERT_EQ(cut.size(), image->size());
    // A soundfont the reader takes again, with the presets asked for and none other.
    std::string again;
    const auto reread = readBytes(cut, again);
    ASSERT_TRUE(reread) << again;
    // Holds for presets that keep no sample too, as in the case without notes.
    for (const Use& u : c.uses) EXPECT_TRUE(reread->has(u.preset));
    // The source has this preset and no case asks for it, so finding it would mean that presets
    // are copied unasked.
    EXPECT_FALSE(reread->has({0, 9}));
    // Only the samples reached, each with its own data.
    const auto kept = samplesOf(cut);
    std::set<std::string> names;
    for (const auto& sample : kept) {
      const std::string& name = sample.first;
      const std::vector<int16_t>& data = sample.second;
      names.insert(name);
      const auto original = std::find_if(source.samples.begin(), source.samples.end(),
                                         [&](const Sf2::Sample& s) { return s.name == name; });
      ASSERT_NE(original, source.samples.end());
      EXPECT_EQ(data, original->data) << name;
    }
    // Equal sets catch a missing sample as well as one kept needlessly.
    EXPECT_EQ(names, c.samples);
  }
}

TEST(Soundfont, ChannelsResolveToThePresetsTheSynthesizerWillSelect) {
  std::string error;
  const auto font = readBytes(kit().build(), error);
  ASSERT_TRUE(font) << error;
  struct Case {
    const char* name;
    std::vector<MidiPreset> wanted;
    std::vector<MidiPreset> used;
  };
  // A missing kit falls back within bank 128, while a missing melodic program ends at the piano,
  // {0, 0}.
  const Case cases[] = {
      {"presets it has", {{0, 5}, {128, 0}}, {{0, 5}, {128, 0}}},
      {"another bank: the same program in bank 0", {{3, 5}}, {{0, 5}}},
      {"a program it lacks: the piano", {{0, 42}}, {{0, 0}}},
      {"another bank and a program it lacks: the piano", {{3, 42}}, {{0, 0}}},
      {"a kit it lacks: the standard kit", {{128, 16}}, {{128, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MidiFileInfo song;
    song.channels[2].presets = c.wanted;
    song.channels[2].notes = {midiNote(60, 100)};
    std::vector<MidiPreset> used;
    for (const Use& u : font->uses(song)) {
      used.push_back(u.preset);
      EXPECT_EQ(u.notes, song.channels[2].notes);
    }
    // Compared as vectors, so the order of the presets and any repetition count too.
    EXPECT_EQ(used, c.used);
  }
  // Two channels on one preset: the notes of both. System exclusive: any note.
  platform::MidiFileInfo song;
  // Note 61 is on both channels and must come out once, with the merged list in ascending order.
  song.channels[0] = {{{0, 0}}, {midiNote(60, 1), midiNote(61, 1)}};
  song.channels[1] = {{{0, 0}}, {midiNote(61, 1), midiNote(62, 1)}};
  auto uses = font->uses(song);
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].notes, (std::vector<uint16_t>{midiNote(60, 1), midiNote(61, 1), midiNote(62, 1)}));
  song.systemExclusive = true;
  uses = font->uses(song);
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_TRUE(uses[0].everyNote);
}

TEST(Soundfont, DamagedFilesAreRefusedWithAReason) {
  const Bytes good = kit().build();
  std::string error;
  ASSERT_TRUE(readBytes(good, error)) << error;
  // Patches a fresh copy in place, so the length stays and damage doesn't add up between cases.
  // The offset counts from the chunk's id: 0 hits the id, 4 the size, 8 the first data byte.
  auto with = [&](const char* id, size_t offset, Bytes bytes) {
    Bytes f = good;
    const size_t at = chunkAt(f, id) + offset;
    std::copy(bytes.begin(), bytes.end(), f.begin() + ptrdiff_t(at));
    return f;
  };
  struct Case {
    const char* name;
    Bytes file;
  };
  // Offsets into tables are 8 + record * record size + field. Preset record 1 starts at zone 3 and
  // record 2 at zone 4, so writing 9 into record 1 makes the indices fall. The instrument 5 and
  // the sample 8 are each one past the last valid index.
  const Case cases[] = {
      {"not RIFF", with("RIFF", 0, text("RIFX"))},
      {"not a soundfont", with("sfbk", 0, text("WAVE"))},
      {"RIFF size other than the file's", with("RIFF", 4, le32(uint32_t(good.size())))},
      {"more bytes than the RIFF says", good + Bytes{0, 0}},
      {"an unknown INFO entry", with("INAM", 0, text("XXXX"))},
      {"a version entry of five bytes", with("ifil", 4, le32(5))},
      {"sample chunk past its list", with("smpl", 4, le32(0x7FFFFFF0))},
      {"the preset data list missing", with("pdta", 0, text("xdta"))},
      {"a table missing", with("pgen", 0, text("pgex"))},
      {"preset headers of a bad size", with("phdr", 4, le32(39))},
      {"a table running past its list", with("shdr", 4, le32(46 * 1000))},
      {"preset zones out of order", with("phdr", 8 + 38 + 24, le16(9))},
      {"the last preset's zones past the bags", with("phdr", 8 + 5 * 38 + 24, le16(40))},
      {"generator indices out of order", with("pbag", 8 + 4, le16(30))},
      {"an instrument it does not have", with("pgen", 8 + 2 * 4 + 2, le16(5))},
      {"a sample it does not have", with("igen", 8 + 3 * 4 + 2, le16(8))},
      {"instrument zones out of order", with("inst", 8 + 22 + 20, le16(0x7000))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A patch that happened to write the bytes already there would leave a good file and test
    // nothing.
    ASSERT_NE(c.file, good);
    std::string why;
    EXPECT_FALSE(readBytes(c.file, why));
    EXPECT_FALSE(why.empty());
  }
  // Every cut of a good file is refused.
  for (size_t n = 0; n < good.size(); ++n) {
    std::string why;
    EXPECT_FALSE(readBytes(Bytes(good.begin(), good.begin() + ptrdiff_t(n)), why)) << n;
  }
}
