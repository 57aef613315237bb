// The WAV chunk walk against crafted files: where it finds the format and the samples, and which
// files it refuses. Every refused file would otherwise send reads outside the image or play the
// wrong bytes.
#include <gtest/gtest.h>

#include "audio/wave.h"
#include "fixtures.h"

using namespace fixtures;

namespace {

// Pairs crafted images with the verdict parseWave must give and, for accepted ones, the place and
// length of the two chunk bodies. waveCases builds the table that one test walks; another test
// cuts a good file at each possible length, and the last hands format bodies straight to
// readWaveFormat. Positions count from the first byte of the image and point just behind the
// 8-byte chunk header. Refused cases leave them at zero, as the test moves on before reading them.
struct WaveCase {
  const char* name;
  Bytes image;
  bool accepted;
  size_t formatAt = 0, formatSize = 0, samplesAt = 0, samplesSize = 0;
};

const Bytes kFmt = fmtBody(2, 44100, 16);
const Bytes kData = filled(8, 0x11);

// The offsets follow from the layout: 12 bytes of RIFF header and 8 of chunk header put the first
// body at 20, and 16 format bytes plus another header put the samples at 44. An odd body moves
// what follows by its pad byte: a 3-byte LIST ends at 23, so the next header starts at 24 and its
// body at 32.
std::vector<WaveCase> waveCases() {
  // The stated RIFF size counts from byte 8. With 4 + 8 + 16 = 28 the RIFF part ends at 36,
  // exactly where the samples chunk begins; with 40 it ends at 48, inside the samples body that
  // spans 44 to 52.
  return {
      {"format then samples", riffWave(chunk("fmt ", kFmt) + chunk("data", kData)), true, 20, 16, 44, 8},
      {"samples before format", riffWave(chunk("data", kData) + chunk("fmt ", kFmt)), true, 36, 16, 20, 8},
      {"odd chunk followed by its pad byte",
       riffWave(chunk("LIST", filled(3, 7)) + chunk("fmt ", kFmt) + chunk("data", kData)), true, 32, 16, 56, 8},
      {"odd samples chunk at the very end without pad",
       riffWave(chunk("fmt ", kFmt) + chunk("data", filled(5, 1), false)), true, 20, 16, 44, 5},
      {"format body of 14 bytes", riffWave(chunk("fmt ", fmtBody(2, 44100, 16, 14)) + chunk("data", kData)), true, 20,
       14, 42, 8},
      {"format body of 12 bytes refused though samples follow",
       riffWave(chunk("fmt ", fmtBody(2, 44100, 16, 12)) + chunk("data", kData)), false},
      {"first format and first samples win; a later short format is never judged",
       riffWave(chunk("fmt ", fmtBody(1, 8000, 8)) + chunk("fmt ", fmtBody(2, 44100, 16, 12)) +
                chunk("data", filled(4, 2)) + chunk("data", kData)),
       true, 20, 16, 64, 4},
      {"empty samples chunk is still found", riffWave(chunk("fmt ", kFmt) + chunk("data", {})), true, 20, 16, 44, 0},
      {"chunk after the RIFF size is never looked at", riffWave(chunk("fmt ", kFmt) + chunk("data", kData), 4 + 8 + 16),
       false},
      {"chunk body crossing the RIFF end", riffWave(chunk("fmt ", kFmt) + chunk("data", kData), 4 + 24 + 8 + 4), false},
      {"RIFF size beyond the file, chunks inside it", riffWave(chunk("fmt ", kFmt) + chunk("data", kData), 100000),
       true, 20, 16, 44, 8},
      {"samples chunk running past the end of the file",
       riffWave(chunk("fmt ", kFmt) + chunk("data", kData, true, 9), 100000), false},
      {"skipped chunk running past the end of the file",
       riffWave(chunk("LIST", filled(4, 0), true, 0x7FFFFFF0) + chunk("fmt ", kFmt) + chunk("data", kData), 100000),
       false},
      {"chunk header cut short by the end", riffWave(chunk("fmt ", kFmt) + text("data")), false},
      {"no samples chunk", riffWave(chunk("fmt ", kFmt) + chunk("LIST", kData)), false},
      {"no format chunk", riffWave(chunk("data", kData)), false},
      {"not RIFF", text("RIFX") + le32(28) + text("WAVE") + chunk("fmt ", kFmt), false},
      {"RIFF but not WAVE", text("RIFF") + le32(28) + text("AVI ") + chunk("fmt ", kFmt), false},
      {"shorter than the RIFF header", text("RIFF") + le32(4) + text("WAV"), false},
      {"empty file", {}, false},
  };
}

}  // namespace

TEST(ParseWave, FindsChunksOrRefusesTheFile) {
  for (const WaveCase& c : waveCases()) {
    SCOPED_TRACE(c.name);
    const auto chunks = parseWave(c.image);
    ASSERT_EQ(chunks.has_value(), c.accepted);
    if (!chunks) continue;
    // Subtracting the pointers only makes sense if the result views c.image itself, so the image
    // has to outlive the chunks.
    EXPECT_EQ(chunks->format.data() - c.image.data(), ptrdiff_t(c.formatAt));
    EXPECT_EQ(chunks->format.size(), c.formatSize);
    EXPECT_EQ(chunks->samples.data() - c.image.data(), ptrdiff_t(c.samplesAt));
    EXPECT_EQ(chunks->samples.size(), c.samplesSize);
  }
}

TEST(ParseWave, NeverReadsPastTheImage) {
  // Every prefix of a good file is refused or parsed inside itself; under AddressSanitizer a
  // read past the end of the copy would stop the test.
  const Bytes good = riffWave(chunk("LIST", filled(3, 7)) + chunk("fmt ", kFmt) + chunk("data", kData));
  // The upper bound is included, so the last round parses the whole file. The RIFF size inside
  // stays that of the whole file, so shorter prefixes claim more bytes than they hold.
  for (size_t n = 0; n <= good.size(); ++n) {
    SCOPED_TRACE(n);
    const Bytes prefix(good.begin(), good.begin() + ptrdiff_t(n));
    const auto chunks = parseWave(prefix);
    if (!chunks) continue;
    EXPECT_LE(chunks->samples.data() + chunks->samples.size(), prefix.data() + prefix.size());
    EXPECT_LE(chunks->format.data() + chunks->format.size(), prefix.data() + prefix.size());
  }
}

TEST(ReadWaveFormat, ReadsOnlyTheBody) {
  struct Case {
    const char* name;
    Bytes body;
    uint16_t channels, blockAlign, bits;
  };
  // A 14-byte body ends before the bits field, so the depth has to be worked out: 4 bytes per
  // frame over 2 channels is 2 bytes, or 16 bits.
  const Case cases[] = {
      {"16-byte body", fmtBody(2, 22050, 16), 2, 4, 16},
      {"18-byte body with extra size", fmtBody(1, 44100, 8, 18), 1, 1, 8},
      {"14-byte stereo body: bits from the block alignment", fmtBody(2, 44100, 16, 14), 2, 4, 16},
      {"14-byte mono body of bytes", fmtBody(1, 11025, 8, 14), 1, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::WaveFormat f = readWaveFormat(c.body);
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.blockAlign, c.blockAlign);
    EXPECT_EQ(f.bitsPerSample, c.bits);
  }
}
