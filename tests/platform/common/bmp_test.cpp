// BMP reading: every layout a paint program saves, and damaged files, which must be refused.
#include "platform/common/bmp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace platform {
namespace {

using Colour = std::array<std::uint8_t, 3>;  // red, green, blue

// Stores the low 16 bits of x, low byte first, and drops the rest, which is why put32 can pass its
// whole value for the first half. The bytes at and at + 1 must already exist, since nothing here
// grows the vector.
void put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  v[at] = static_cast<std::uint8_t>(x);
  v[at + 1] = static_cast<std::uint8_t>(x >> 8);
}
void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  put16(v, at, x);
  put16(v, at + 2, x >> 16);
}

// A BMP file put together field by field, so that each test can say exactly what it holds.
struct BmpFile {
  // The size also picks the layout: 12 gives the core header with 16-bit sizes and three-byte
  // palette entries, and other values give the longer field set that starts at 40 bytes.
  std::uint32_t headerSize = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows from the top
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks;  // after a 40-byte header, inside a larger one
  std::vector<Colour> palette;
  // Written as given and not derived from palette.size(), so a case can claim 200 entries while
  // the file holds 2. Zero stands for the full palette of the bit depth, so a shorter palette has
  // to state its count here.
  std::uint32_t colorsUsed = 0;
  std::vector<std::uint8_t> pixels;  // the pixel data exactly as stored

  // Lays out a 14-byte file header, the picture header, masks that follow a 40-byte header, the
  // palette and then the pixels. Field positions count from the start of the file, so a picture
  // header field at offset n lies at 14 + n. With a 40-byte header and three masks the pixels
  // start at 14 + 40 + 12 = 66.
  std::vector<std::uint8_t> bytes() const {
    const bool core = headerSize == 12;
    // Masks take room of their own after a 40-byte header only. In a 108 or 124-byte header they
    // are fields of that header, and counting them again would push the palette and pixels too far
    // back.
    const std::size_t maskBytes = headerSize == 40 ? masks.size() * 4 : 0;
    const std::size_t paletteBytes = palette.size() * (core ? 3 : 4);
    const std::size_t offset = 14 + headerSize + maskBytes + paletteBytes;
    std::vector<std::uint8_t> f(offset, 0);
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, static_cast<std::uint32_t>(offset + pixels.size()));
    put32(f, 10, static_cast<std::uint32_t>(offset));
    put32(f, 14, headerSize);
    if (core) {
      // The cast and put16 keep the low 16 bits, so a core header cannot carry the negative height
      // of a top-down picture. It has no compression or colour count field either, and those
      // members are left out of the file.
      put16(f, 18, static_cast<std::uint32_t>(width));
      put16(f, 20, static_cast<std::uint32_t>(height));
      put16(f, 22, 1);
      put16(f, 24, bitCount);
    } else {
      put32(f, 18, static_cast<std::uint32_t>(width));
      put32(f, 22, static_cast<std::uint32_t>(height));
      put16(f, 26, 1);
      put16(f, 28, bitCount);
      put32(f, 30, compression);
      put32(f, 34, static_cast<std::uint32_t>(pixels.size()));
      put32(f, 46, colorsUsed);
      // Byte 54 is 14 + 40, which serves both forms: it is the first byte after a 40-byte header
      // and also the place of the red mask inside a larger one.
      for (std::size_t i = 0; i < masks.size(); ++i) put32(f, 54 + 4 * i, masks[i]);
    }
    std::size_t at = 14 + headerSize + maskBytes;
    for (const Colour& c : palette) {
      // Palette entries are stored blue, green, red. The fourth byte of the longer entry keeps the
      // zero it got when f was made.
      f[at] = c[2];
      f[at + 1] = c[1];
      f[at + 2] = c[0];
      at += core ? 3 : 4;
    }
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
  }
};

// The picture every reading case encodes: 5 x 3 (an odd width, so rows need padding), fifteen
// different colours, none of them grey.
constexpr int kW = 5, kH = 3;
// With i from 0 to 14, red climbs from 3 to 241 and green falls from 255 to 73, so neither wraps;
// blue is taken modulo 256. Pixel (4, 0) has i = 4 and gives 71, 203 and 284 - 256 = 28.
Colour reference(int x, int y) {
  const int i = y * kW + x;
  return {static_cast<std::uint8_t>(17 * i + 3), static_cast<std::uint8_t>(255 - 13 * i),
          static_cast<std::uint8_t>((i * 71) % 256)};
}

// Packs one value per pixel into padded rows of bits bits each, bottom row first unless topDown.
std::vector<std::uint8_t> packRows(int bits, bool topDown, const std::function<std::uint32_t(int, int)>& value) {
  // Rounds a row up to a multiple of four bytes. At 24 bits, 5 pixels make 120 bits, (120 + 31) /
  // 32 = 4 words, so 16 bytes with one of padding; at 1 bit the same sum gives 4 bytes.
  const std::size_t stride = (static_cast<std::size_t>(kW) * bits + 31) / 32 * 4;
  std::vector<std::uint8_t> out(stride * kH, 0);
  for (int row = 0; row < kH; ++row) {
    // The value callback gets y counted from the top of the picture whichever way the rows are
    // stored; bottom-up, stored row 0 asks for y = 2.
    const int y = topDown ? row : kH - 1 - row;
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t v = value(x, y);
      if (bits < 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        // Values are ORed in without a mask, so a value wider than its field would spill into the
        // pixel on its left.
        out[row * stride + bit / 8] |= static_cast<std::uint8_t>(v << (8 - bits - bit % 8));
      } else {
        // Low byte first, which turns the value from bgr() into the stored order blue, green, red.
        // At 32 bits the top byte of the value lands in the fourth byte.
        for (int b = 0; b < bits / 8; ++b)
          out[row * stride + x * (bits / 8) + b] = static_cast<std::uint8_t>(v >> (8 * b));
      }
    }
  }
  return out;
}

// Puts blue in the lowest byte and red in the third, leaving the top byte zero for a case to fill.
std::uint32_t bgr(int x, int y) {
  const Colour c = reference(x, y);
  return c[2] | (c[1] << 8) | (c[0] << 16);
}

// A palette that holds the reference colours from entry `first` on, other entries a dull grey.
std::vector<Colour> referencePalette(std::size_t size, int first) {
  // The filler matches no reference colour, so an index that is off by some entries shows up as a
  // wrong pixel. The loop stops at the end of the palette: size 4 from entry 0 holds just the
  // first four colours, while size 256 from 200 fills entries 200 to 214.
  std::vector<Colour> p(size, Colour{90, 90, 90});
  for (int i = 0; i < kW * kH && first + i < static_cast<int>(size); ++i) p[first + i] = reference(i % kW, i / kW);
  return p;
}

// Widens a 5 or 6-bit channel to 8 bits by repeating its top bits at the bottom, so that full
// strength stays full: 31 gives 248 | 7 = 255, and 63 gives 252 | 3 = 255. A plain shift would
// stop at 248 or 252.
std::uint8_t expand(unsigned v, int bits) {
  return static_cast<std::uint8_t>(bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4));
}

// make builds a fresh file on each call, and the test calls it once for the full read and once for
// the size. expected takes y from the top, whatever the storage order.
struct ReadCase {
  const char* name;
  std::function<BmpFile()> make;
  std::function<Colour(int, int)> expected;
};

// topDown changes just the sign of the height. The caller must hand packRows the same flag, or the
// stored rows and the header would disagree and the picture would come out upside down.
BmpFile base(std::uint32_t headerSize, std::uint16_t bits, bool topDown = false) {
  BmpFile f;
  f.headerSize = headerSize;
  f.width = kW;
  f.height = topDown ? -kH : kH;
  f.bitCount = bits;
  return f;
}

// Run-length data for the reference picture: the top row as a run of pixel 0's colour and an
// absolute run, a position jump, end-of-line codes, and the end marker.
std::vector<std::uint8_t> rle8() {
  // Codes come in pairs. A non-zero count repeats the index after it; a zero is followed by 0 for
  // end of line, 1 for end of picture, 2 for a jump with its two distances, or a larger number for
  // that many literal indices. The top row is 0, 3, then 0 1 2 with a padding byte, then 2, 4 for
  // two pixels of index 4.
  return {// bottom row (y = 2): absolute run of 5 indices (padded to an even length)
          0, 5, 10, 11, 12, 13, 14, 0, 0, 0,
          // middle row (y = 1): encoded run of two, then a jump of 1 right, then 2 more
          2, 5, 0, 2, 1, 0, 2, 8, 0, 0,
          // top row (y = 0): absolute run of 3, encoded run of 2
          0, 3, 0, 1, 2, 0, 2, 4, 0, 1};
}
std::vector<std::uint8_t> rle4() {
  // Two pixels share a byte, high nibble first. Five literal nibbles fill three bytes and need one
  // of padding to stay even, while the three in 0x01, 0x20 fill two and need none. The run 5, 0x56
  // alternates its nibbles and gives 5 6 5 6 5.
  return {0, 5, 0xAB, 0xCD, 0xE0, 0,              // bottom row: absolute run of 5 nibbles
          0, 0, 5,    0x56,                       // middle row: alternating 5 and 6
          0, 0, 0,    3,    0x01, 0x20, 2, 0x34,  // top row: absolute 0 1 2, then 3 4
          0, 1};
}

TEST(BmpRead, EveryLayoutGivesTheSamePicture) {
  const auto same = [](int x, int y) { return reference(x, y); };
  // What is left of a colour after storing five bits a channel. Pixel (1, 0) is 20, 242, 71; it is
  // stored as 2, 30, 8 and must come back as 16, 247, 66.
  const auto fiveFiveFive = [](int x, int y) {
    const Colour c = reference(x, y);
    return Colour{expand(c[0] >> 3, 5), expand(c[1] >> 3, 5), expand(c[2] >> 3, 5)};
  };
  // Green keeps six bits here, so the 242 of pixel (1, 0) is stored as 60 and comes back as 243,
  // where five bits give 247. That difference shows which layout the reader applied.
  const auto fiveSixFive = [](int x, int y) {
    const Colour c = reference(x, y);
    return Colour{expand(c[0] >> 3, 5), expand(c[1] >> 2, 6), expand(c[2] >> 3, 5)};
  };
  const auto pixel555 = [](int x, int y) {
    const Colour c = reference(x, y);
    return std::uint32_t((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
  };
  const auto pixel565 = [](int x, int y) {
    const Colour c = reference(x, y);
    return std::uint32_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
  };
  // Runs from 0 to 14, so it fits a 4-bit pixel as well as an 8-bit one.
  const auto index = [](int x, int y) { return std::uint32_t(y * kW + x); };

  const ReadCase cases[] = {
      {"24 bits, bottom-up",
       [] {
         auto f = base(40, 24);
         f.pixels = packRows(24, false, bgr);
         return f;
       },
       same},
      {"24 bits, top-down",
       [] {
         auto f = base(40, 24, true);
         f.pixels = packRows(24, true, bgr);
         return f;
       },
       same},
      {"24 bits, core header",
       [] {
         auto f = base(12, 24);
         f.pixels = packRows(24, false, bgr);
         return f;
       },
       same},
      {"24 bits, V4 header",
       [] {
         auto f = base(108, 24);
         f.pixels = packRows(24, false, bgr);
         return f;
       },
       same},
      {"24 bits, V5 header, top-down",
       [] {
         auto f = base(124, 24, true);
         f.pixels = packRows(24, true, bgr);
         return f;
       },
       same},
      {"32 bits, alpha byte ignored",
       [] {
         auto f = base(40, 32);
         // A non-zero fourth byte would show in the result if the reader mixed it into a colour or
         // took its channels one byte too far along.
         f.pixels = packRows(32, false, [](int x, int y) { return bgr(x, y) | 0x7F000000u; });
         return f;
       },
       same},
      {"32 bits, bit fields with red in the low byte",
       [] {
         auto f = base(40, 32);
         f.compression = 3;
         // Red and blue trade places against the plain 32-bit layout, so a reader that skipped the
         // masks would return them swapped.
         f.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
         f.pixels = packRows(32, false, [](int x, int y) {
           const Colour c = reference(x, y);
           return std::uint32_t(c[0] | c[1] << 8 | c[2] << 16);
         });
         return f;
       },
       same},
      {"16 bits, plain 5-5-5",
       [&] {
         auto f = base(40, 16);
         f.pixels = packRows(16, false, pixel555);
         return f;
       },
       fiveFiveFive},
      {"16 bits, 5-6-5 bit fields after the header",
       [&] {
         auto f = base(40, 16);
         f.compression = 3;
         f.masks = {0xF800, 0x07E0, 0x001F};
         f.pixels = packRows(16, false, pixel565);
         return f;
       },
       fiveSixFive},
      {"16 bits, 5-6-5 bit fields inside a V5 header, top-down",
       [&] {
         auto f = base(124, 16, true);
         f.compression = 3;
         // A larger header has a fourth mask, for alpha, so four values go in. They occupy bytes
         // 54 to 69, inside the header, and the pixels begin at 14 + 124 = 138.
         f.masks = {0xF800, 0x07E0, 0x001F, 0};
         f.pixels = packRows(16, true, pixel565);
         return f;
       },
       fiveSixFive},
      {"16 bits, V4 header without bit fields is 5-5-5",
       [&] {
         auto f = base(108, 16);
         f.masks = {0xF800, 0x07E0, 0x001F, 0};  // present but not in force
         f.pixels = packRows(16, false, pixel555);
         return f;
       },
       fiveFiveFive},
      {"8 bits, full palette, high entries",
       [&] {
         auto f = base(40, 8);
         f.palette = referencePalette(256, 200);
         f.pixels = packRows(8, false, [](int x, int y) { return std::uint32_t(200 + y * kW + x); });
         return f;
       },
       same},
      {"8 bits, short palette",
       [&] {
         auto f = base(40, 8);
         f.palette = referencePalette(15, 0);
         // Without this count the reader would have to expect 256 entries, and the pixel offset
         // would fall inside the palette.
         f.colorsUsed = 15;
         f.pixels = packRows(8, false, index);
         return f;
       },
       same},
      {"8 bits, core header with three-byte palette entries",
       [&] {
         auto f = base(12, 8);
         // All 256 entries are written because a core header has no field to announce fewer.
         f.palette = referencePalette(256, 0);
         f.pixels = packRows(8, false, index);
         return f;
       },
       same},
      {"4 bits, top-down",
       [&] {
         auto f = base(40, 4, true);
         f.palette = referencePalette(16, 0);
         f.pixels = packRows(4, true, index);
         return f;
       },
       same},
      {"4 bits, core header",
       [&] {
         auto f = base(12, 4);
         // Colours start at entry 1, so the indices run from 1 to 15, the highest that 4 bits can
         // hold, and entry 0 stays grey.
         f.palette = referencePalette(16, 1);
         f.pixels = packRows(4, false, [](int x, int y) { return std::uint32_t(1 + y * kW + x); });
         return f;
       },
       same},
      {"1 bit",
       [] {
         auto f = base(40, 1);
         // Two entries cannot hold fifteen colours, so this case draws a checkerboard and brings
         // its own expected picture.
         f.palette = {reference(0, 0), reference(1, 0)};
         f.colorsUsed = 2;
         f.pixels = packRows(1, false, [](int x, int y) { return std::uint32_t((x + y) % 2); });
         return f;
       },
       [](int x, int y) { return reference((x + y) % 2, 0); }},
      {"8 bits, run-length coded",
       [] {
         auto f = base(40, 8);
         f.compression = 1;
         f.palette = referencePalette(16, 0);
         f.colorsUsed = 16;
         f.pixels = rle8();
         return f;
       },
       [](int x, int y) {
         // Indices as rle8() codes them, which is not the plain sequence: the encoded runs repeat
         // one index, so the top row ends in 4, 4 and not 3, 4.
         const int top[5] = {0, 1, 2, 4, 4}, middle[5] = {5, 5, 0, 8, 8}, bottom[5] = {10, 11, 12, 13, 14};
         const int i = (y == 0 ? top : y == 1 ? middle : bottom)[x];
         return reference(i % kW, i / kW);  // the jumped-over pixel keeps entry 0
       }},
      {"4 bits, run-length coded",
       [] {
         auto f = base(40, 4);
         f.compression = 2;
         f.palette = referencePalette(16, 0);
         f.pixels = rle4();
         return f;
       },
       [](int x, int y) {
         const int top[5] = {0, 1, 2, 3, 4}, middle[5] = {5, 6, 5, 6, 5}, bottom[5] = {10, 11, 12, 13, 14};
         const int i = (y == 0 ? top : y == 1 ? middle : bottom)[x];
         return reference(i % kW, i / kW);
       }},
  };

  for (const ReadCase& c : cases) {
    const BmpResult r = decodeBmp(c.make().bytes());
    // Has to stop the test here: a refused file leaves rgb empty, and the pixel loop below would
    // index into it.
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
    ASSERT_EQ(r.image.width, kW) << c.name;
    ASSERT_EQ(r.image.height, kH) << c.name;
    const BmpResult sized = decodeBmp(c.make().bytes(), BmpPixels::SizeOnly);
    ASSERT_TRUE(sized.ok()) << c.name << " read for its size: " << sized.error;
    EXPECT_EQ(sized.image.width, kW) << c.name;
    EXPECT_EQ(sized.image.height, kH) << c.name;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // The decoded picture has its top row first, three bytes a pixel with red leading and no
        // padding between rows, for bottom-up and top-down files alike.
        const std::uint8_t* p = &r.image.rgb[(y * kW + x) * 3];
        const Colour want = c.expected(x, y);
        EXPECT_EQ((Colour{p[0], p[1], p[2]}), want) << c.name << " at (" << x << ", " << y << ")";
      }
  }
}

// The undamaged file the other tests start from: 54 bytes of headers and 3 rows of 16 bytes, 102
// in all. The damage cases rely on its 40-byte header for their field positions.
std::vector<std::uint8_t> valid24() {
  auto f = base(40, 24);
  f.pixels = packRows(24, false, bgr);
  return f.bytes();
}

// Works because these files carry nothing after the data they need, so losing one byte already
// matters. In the 24-bit file the last byte is mere row padding, and a file without it is still
// refused; in the run-length file it is the second half of the end marker.
TEST(BmpRead, EveryTruncationIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"24 bits", valid24()},
      {"8 bits with palette",
       [] {
         auto f = base(40, 8);
         f.palette = referencePalette(256, 0);
         f.pixels = packRows(8, false, [](int x, int y) { return std::uint32_t(y * kW + x); });
         return f.bytes();
       }()},
      {"16-bit bit fields",
       [] {
         auto f = base(40, 16);
         f.compression = 3;
         f.masks = {0xF800, 0x07E0, 0x001F};
         f.pixels = packRows(16, false, [](int, int) { return 0u; });
         return f.bytes();
       }()},
      {"core header",
       [] {
         auto f = base(12, 4);
         f.palette = referencePalette(16, 0);
         f.pixels = packRows(4, false, [](int, int) { return 3u; });
         return f.bytes();
       }()},
      {"run-length coded",
       [] {
         auto f = base(40, 8);
         f.compression = 1;
         f.palette = referencePalette(16, 0);
         f.colorsUsed = 16;
         f.pixels = rle8();
         return f.bytes();
       }()},
  };
  for (const Case& c : cases) {
    // The whole file has to pass first. Otherwise a file refused for some other fault would make
    // each cut below look correctly rejected.
    ASSERT_TRUE(decodeBmp(c.file).ok()) << c.name;
    const BmpResult sized = decodeBmp(c.file, BmpPixels::SizeOnly);
    ASSERT_TRUE(sized.ok()) << c.name;
    EXPECT_EQ(sized.image.width, decodeBmp(c.file).image.width) << c.name;
    EXPECT_EQ(sized.image.height, decodeBmp(c.file).image.height) << c.name;
    for (std::size_t n = 0; n < c.file.size(); ++n) {
      const BmpResult r = decodeBmp(std::span(c.file).first(n));
      EXPECT_FALSE(r.ok()) << c.name << " cut to " << n << " bytes was accepted";
      EXPECT_TRUE(r.image.rgb.empty()) << c.name;
      // Reading for the size must give the same message as the full read, so a caller is not told
      // the size of a picture that then fails to load. For run-length files this means the codes
      // are checked in that mode too.
      EXPECT_EQ(decodeBmp(std::span(c.file).first(n), BmpPixels::SizeOnly).error, r.error)
          << c.name << " cut to " << n << " bytes, read for its size";
    }
  }
}

TEST(BmpRead, DamagedFieldsAreRefused) {
  struct Case {
    const char* name;
    const char* reason;  // part of the message, so that each case fails for its own fault
    // Edits the finished bytes of valid24() in place. The positions used are 0 for the magic, 10
    // for the pixel offset, 14 for the header size, 18 for width, 22 for height, 28 for the bit
    // count and 30 for the compression.
    std::function<void(std::vector<std::uint8_t>&)> damage;
  } cases[] = {
      {"bad magic", "not a BMP", [](auto& f) { f[0] = 'P'; }},
      {"header size 0", "header size", [](auto& f) { put32(f, 14, 0); }},
      {"header size 64", "header size", [](auto& f) { put32(f, 14, 64); }},
      {"header size past the end", "truncated", [](auto& f) { put32(f, 14, 0xFFFFFFF0u); }},
      {"width 0", "no pixels", [](auto& f) { put32(f, 18, 0); }},
      {"negative width", "no pixels", [](auto& f) { put32(f, 18, static_cast<std::uint32_t>(-5)); }},
      {"height 0", "no pixels", [](auto& f) { put32(f, 22, 0); }},
      {"width 16385", "too large", [](auto& f) { put32(f, 18, 16385); }},
      {"height -16385", "too large", [](auto& f) { put32(f, 22, static_cast<std::uint32_t>(-16385)); }},
      {"height of the most negative value", "too large", [](auto& f) { put32(f, 22, 0x80000000u); }},
      {"width and height at the limit, far more than the file holds", "past the end",
       [](auto& f) {
         // 16384 is still an allowed side, as 16385 is the first to be called too large, so this
         // case gets as far as the data check. There it needs 49152 x 16384 bytes, against 48 in
         // the file.
         put32(f, 18, 16384);
         put32(f, 22, 16384);
       }},
      {"pixel offset past the end", "offset", [](auto& f) { put32(f, 10, static_cast<std::uint32_t>(f.size())); }},
      {"pixel offset near 4 GiB", "offset", [](auto& f) { put32(f, 10, 0xFFFFFFFFu); }},
      {"pixel offset inside the header", "offset", [](auto& f) { put32(f, 10, 20); }},
      {"pixel offset leaving too little data", "past the end", [](auto& f) { put32(f, 10, 58); }},
      {"bit count 0", "unsupported", [](auto& f) { put16(f, 28, 0); }},
      {"bit count 7", "unsupported", [](auto& f) { put16(f, 28, 7); }},
      {"bit count 64", "unsupported", [](auto& f) { put16(f, 28, 64); }},
      {"JPEG compression", "unsupported", [](auto& f) { put32(f, 30, 4); }},
      {"PNG compression", "unsupported", [](auto& f) { put32(f, 30, 5); }},
      {"unknown compression", "unsupported", [](auto& f) { put32(f, 30, 99); }},
      {"run-length code on 24 bits", "unsupported", [](auto& f) { put32(f, 30, 1); }},
      {"bit fields on 24 bits", "unsupported", [](auto& f) { put32(f, 30, 3); }},
  };
  for (const Case& c : cases) {
    // A new copy for each case keeps one case's damage out of the next.
    std::vector<std::uint8_t> file = valid24();
    c.damage(file);
    const BmpResult r = decodeBmp(file);
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.name << ": " << r.error;
    EXPECT_EQ(decodeBmp(file, BmpPixels::SizeOnly).error, r.error) << c.name << ", read for its size";
  }
}

TEST(BmpRead, PaletteAndRunLengthDamageIsRefused) {
  struct Case {
    const char* name;
    const char* reason;
    std::function<BmpFile()> make;
  } cases[] = {
      {"8-bit index past a short palette", "palette index",
       [] {
         auto f = base(40, 8);
         f.palette = referencePalette(4, 0);
         f.colorsUsed = 4;
         // The column number is the index, so the first four columns are valid and just the last,
         // index 4, lies past entries 0 to 3. The check has to look at each pixel, not at the
         // first alone.
         f.pixels = packRows(8, false, [](int x, int) { return std::uint32_t(x); });
         return f;
       }},
      {"4-bit index past a short palette", "palette index",
       [] {
         auto f = base(40, 4);
         f.palette = referencePalette(2, 0);
         f.colorsUsed = 2;
         f.pixels = packRows(4, false, [](int x, int) { return std::uint32_t(x); });
         return f;
       }},
      {"palette longer than the file", "palette runs past",
       [] {
         auto f = base(40, 8);
         f.palette = referencePalette(2, 0);
         f.colorsUsed = 200;  // the file holds 2 entries and the pixels
         f.pixels = packRows(8, false, [](int, int) { return 0u; });
         return f;
       }},
      {"run-length index past the palette", "palette index",
       [] {
         auto f = base(40, 8);
         f.compression = 1;
         f.palette = referencePalette(4, 0);
         f.colorsUsed = 4;
         // A run of five pixels of index 9 and a proper end marker, which leaves the index as the
         // one fault.
         f.pixels = {5, 9, 0, 1};
         return f;
       }},
      {"run-length absolute run past the palette", "palette index",
       [] {
         auto f = base(40, 8);
         f.compression = 1;
         f.palette = referencePalette(4, 0);
         f.colorsUsed = 4;
         // Of the three literal indices 1, 2, 7 the last alone is out of range; the zero after
         // them is padding, and the end marker follows.
         f.pixels = {0, 3, 1, 2, 7, 0, 0, 1};
         return f;
       }},
      {"run-length data without an end", "ends before",
       [] {
         auto f = base(40, 8);
         f.compression = 1;
         f.palette = referencePalette(4, 0);
         f.colorsUsed = 4;
         // Codes two of the three rows and stops with neither a third row nor an end marker. Six
         // bytes could code far more than fifteen pixels, so the size check lets it through and
         // the missing end is what fails.
         f.pixels = {5, 1, 0, 0, 5, 1};
         return f;
       }},
      {"run-length absolute run longer than the data", "ends inside a run",
       [] {
         auto f = base(40, 4);
         f.compression = 2;
         f.palette = referencePalette(16, 0);
         // 200 literal nibbles need 100 bytes, and 4 follow.
         f.pixels = {0, 200, 1, 2, 3, 4};
         return f;
       }},
      // Refused on the sizes alone, before 768 MB are taken for the picture: two bytes of data
      // (the end marker) cannot code 16384 x 16384 pixels.
      {"run-length, 1080 bytes claiming 16384 x 16384", "too short",
       [] {
         auto f = base(40, 8);
         f.width = f.height = 16384;
         f.compression = 1;
         f.palette = referencePalette(256, 0);
         f.pixels = {0, 1};
         return f;
       }},
      {"4-bit run-length, one pixel more than its runs can code", "too short",
       [] {
         auto f = base(40, 4);
         // Each pair of bytes codes at most 255 pixels, so the three pairs below reach 765 while
         // the width asks for 766. This pins the size check to the exact limit.
         f.width = 255 * 3 + 1;
         f.height = 1;
         f.compression = 2;
         f.palette = referencePalette(16, 0);
         f.pixels = {255, 0x12, 255, 0x34, 255, 0x56};
         return f;
       }},
      {"run-length picture stored top-down", "top-down",
       [] {
         // The data from rle8() is the same that reads correctly elsewhere, so the negative height
         // is the sole reason to refuse it.
         auto f = base(40, 8, true);
         f.compression = 1;
         f.palette = referencePalette(16, 0);
         f.colorsUsed = 16;
         f.pixels = rle8();
         return f;
       }},
  };
  for (const Case& c : cases) {
    const BmpResult r = decodeBmp(c.make().bytes());
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.name << ": " << r.error;
    EXPECT_EQ(decodeBmp(c.make().bytes(), BmpPixels::SizeOnly).error, r.error) << c.name << ", read for its size";
  }
}

TEST(BmpRead, RunLengthCodesThatLeaveThePictureAreDropped) {
  // Runs past the row end, jumps past the top and extra rows are cut off, not written anywhere.
  auto f = base(40, 8);
  f.compression = 1;
  f.palette = referencePalette(16, 0);
  f.colorsUsed = 16;
  // The run of 255 fills the five pixels of the bottom row and loses the rest. After the line end,
  // the jump goes 200 right and 1 up, so the 9 pixels of index 4 fall beyond the right edge. Three
  // more line ends climb above the top, where the 7 pixels of index 5 are dropped too, and the end
  // marker still closes the data normally.
  f.pixels = {255, 3, 0, 0, 0, 2, 200, 1, 9, 4, 0, 0, 0, 0, 0, 0, 7, 5, 0, 1};
  const BmpResult r = decodeBmp(f.bytes());
  ASSERT_TRUE(r.ok()) << r.error;
  const Colour three = reference(3, 0);
  for (int x = 0; x < kW; ++x) {
    // The bottom row is coded first but lies last in the decoded picture, hence kH - 1.
    const std::uint8_t* p = &r.image.rgb[((kH - 1) * kW + x) * 3];
    EXPECT_EQ((Colour{p[0], p[1], p[2]}), three) << x;
  }
}

// Random byte damage to files of every kind: each result is a picture of the stated size or a
// message. Under the sanitizer build this also proves that nothing is read outside the file.
TEST(BmpRead, RandomDamageGivesAPictureOrAMessage) {
  std::vector<std::vector<std::uint8_t>> files = {valid24()};
  for (auto [bits, compression] : {std::pair{8, 1}, std::pair{4, 2}, std::pair{4, 0}, std::pair{1, 0}}) {
    auto f = base(40, static_cast<std::uint16_t>(bits));
    f.compression = static_cast<std::uint32_t>(compression);
    // A full palette for the bit depth, 2, 16 or 256 entries, lets colorsUsed stay 0.
    f.palette = referencePalette(std::size_t{1} << bits, 0);
    f.pixels = compression == 1   ? rle8()
               : compression == 2 ? rle4()
                                  : packRows(bits, false, [](int x, int) { return std::uint32_t(x % 2); });
    files.push_back(f.bytes());
  }
  auto fields = base(108, 16);
  fields.compression = 3;
  fields.masks = {0xF800, 0x07E0, 0x001F, 0};
  fields.pixels = packRows(16, false, [](int x, int y) { return std::uint32_t(x * 999 + y); });
  files.push_back(fields.bytes());
  auto core = base(12, 8);
  core.palette = referencePalette(256, 0);
  core.pixels = packRows(8, false, [](int x, int y) { return std::uint32_t(x + y); });
  files.push_back(core.bytes());

  // The fixed seed gives the same damage on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  for (const auto& original : files) {
    for (int round = 0; round < 3000; ++round) {
      std::vector<std::uint8_t> file = original;
      // One to four bytes are hit, and the same byte may be hit twice.
      const int hits = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < hits; ++i) {
        // Mostly the headers, where a byte changes the meaning of the rest.
        const std::size_t at = random() % 3 ? random() % std::min<std::size_t>(file.size(), 70)
                                            : random() % file.size();
        // Three times in four the new byte is random; otherwise it is 0xFF or 0, because extreme
        // values turn a size or offset huge, negative or zero far more often than chance would.
        file[at] = static_cast<std::uint8_t>(random() % 4 ? random() : (random() % 2 ? 0xFF : 0));
      }
      // One file in eight is also cut. The new length lies between 0 and one less than the old, so
      // at least a byte goes.
      if (random() % 8 == 0) file.resize(random() % file.size());
      const BmpResult r = decodeBmp(file);
      const BmpResult sized = decodeBmp(file, BmpPixels::SizeOnly);
      // Both ways of reading must agree on damaged files as well, in the message and in the
      // reported size, whether or not the file was accepted.
      ASSERT_EQ(sized.error, r.error) << "read for its size";
      ASSERT_EQ(sized.image.width, r.image.width);
      ASSERT_EQ(sized.image.height, r.image.height);
      if (r.ok()) {
        ASSERT_GT(r.image.width, 0);
        ASSERT_GT(r.image.height, 0);
        ASSERT_EQ(r.image.rgb.size(), std::size_t(r.image.width) * r.image.height * 3);
      } else {
        ASSERT_TRUE(r.image.rgb.empty());
      }
    }
  }
}

// Gives each test a directory of its own, with the test's name in it, so that files from one test
// cannot satisfy another.
class BmpFileTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("bmp_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  // Runs even when an ASSERT ended the test early, so the FIFO and the sparse file are removed as
  // well.
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(BmpFileTest, LoadsFromDiskAndNamesTheFileInItsErrors) {
  const auto path = (dir / "pic.bmp").string();
  const std::vector<std::uint8_t> bytes = valid24();
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before loadBmp opens the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const BmpResult good = loadBmp(path);
  ASSERT_TRUE(good.ok()) << good.error;
  EXPECT_EQ(good.image.width, kW);

  // A FIFO is refused without waiting for a writer; a file larger than any picture the game
  // can use (here a sparse one) is refused unread.
  const auto fifo = (dir / "fifo.bmp").string(), huge = (dir / "huge.bmp").string();
  // Nothing opens the other end, so a plain blocking open for reading would hang the test here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::ofstream(huge, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The file still begins with a complete valid picture, so its length is the one ground for
  // refusing it. Growing it this way adds a hole and writes no 3 GiB of data.
  std::filesystem::resize_file(huge, std::uintmax_t{3} << 30);
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {(dir / "missing.bmp").string(), "not a readable file"},
      {dir.string(), "not a readable file"},
      {fifo, "not a readable file"},
      {huge, "too large"},
  };
  for (const Case& c : cases) {
    const BmpResult r = loadBmp(c.path);
    EXPECT_FALSE(r.ok()) << c.path;
    // The loader has to put the path into the message; the decoder sees bytes and cannot know it.
    EXPECT_NE(r.error.find(c.path), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
}

TEST(CopyToSurface, ConvertsLikeTheDisplayAndRefusesLostSurfaces) {
  RgbImage image{3, 2, {255, 0, 0, 250, 2, 3, 8, 4, 8, 0, 0, 0, 255, 255, 255, 200, 200, 200}};
  Surface s(3, 2);
  ASSERT_TRUE(copyToSurface(image, s));
  // Channels are cut down to 5, 6 and 5 bits, not rounded: 250, 2, 3 becomes 31, 0, 0 and so the
  // same 0xF800 as pure red. 8, 4, 8 is the smallest colour with a bit in each channel, giving
  // 0x0821, and 200 in each gives 25, 50, 25, which is 0xCE59.
  const std::uint16_t want[6] = {0xF800, 0xF800, 0x0821, 0x0000, 0xFFFF, 0xCE59};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.row(i / 3)[i % 3], want[i]) << i;

  // A part of the picture over a smaller surface, and a stretch to a larger one.
  Surface part(2, 1);
  // The numbers are the left, top, width and height of the source part, so this copies the last
  // two pixels of the second row, white and light grey.
  ASSERT_TRUE(copyToSurface(image, part, 1, 1, 2, 1));
  EXPECT_EQ(part.row(0)[0], 0xFFFF);
  EXPECT_EQ(part.row(0)[1], 0xCE59);
  Surface big(6, 4);
  // With no part given the whole picture fills the surface, here doubled each way, so surface
  // pixel (x, y) shows picture pixel (x / 2, y / 2): column 4 of row 1 comes from (2, 0), which is
  // 0x0821.
  ASSERT_TRUE(copyToSurface(image, big));
  EXPECT_EQ(big.row(0)[1], 0xF800);
  EXPECT_EQ(big.row(3)[5], 0xCE59);
  EXPECT_EQ(big.row(1)[4], 0x0821);

  // Source parts outside the picture leave the surface as it was.
  Surface edge(2, 1);
  edge.fill(0x1234);
  // The part covers columns 2 and 3 of a picture that ends at column 2. The copy still reports
  // success, and the pixel with no source keeps its fill.
  ASSERT_TRUE(copyToSurface(image, edge, 2, 0, 2, 1));
  EXPECT_EQ(edge.row(0)[0], 0x0821);
  EXPECT_EQ(edge.row(0)[1], 0x1234);

  Surface lost(3, 2);
  // Filled before the loss, so that the last check can tell a refused copy from one that wrote
  // first and then reported failure.
  lost.fill(0x1234);
  lost.markLost();
  EXPECT_FALSE(copyToSurface(image, lost));
  EXPECT_EQ(lost.row(0)[0], 0x1234);
}

}  // namespace
}  // namespace platform
