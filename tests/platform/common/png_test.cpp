// PNG writing: the file is taken apart again here (chunks, CRCs, an inflate of the two block types
// the encoder uses, the scanline filters) and, where ImageMagick is installed, read by it too.
#include "platform/common/png.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace platform {
namespace {

// Big-endian, as PNG lengths and CRCs and the zlib checksum are stored. The first three bytes are
// widened before shifting; a plain int would overflow its sign when a top byte of 0x80 or more
// moved up by 24.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// CRC-32 worked out bit by bit, low bit first, with the register inverted at the start and the
// end. It shares no table with the encoder, so it checks it independently.
std::uint32_t crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a one bit.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Inflate of stored and fixed-code blocks; throws on anything else or on damage.
class Inflater {
 public:
  // Keeps a reference: the vector must outlive the inflater and stay unchanged while it runs.
  explicit Inflater(const std::vector<std::uint8_t>& in) : in_(in) {}

  std::vector<std::uint8_t> run() {
    std::vector<std::uint8_t> out;
    for (bool last = false; !last;) {
      // The flag comes before the block's contents, so the loop ends only after the block that
      // carries it is fully decoded.
      last = bits(1);
      const unsigned type = bits(2);
      if (type == 0) {
        // A stored block's lengths start on a byte boundary: position 13 moves up to 16, while 16
        // stays where it is.
        bitPos_ = (bitPos_ + 7) / 8 * 8;
        const unsigned len = bits(16), nlen = bits(16);
        // The second length is the bitwise complement of the first.
        if ((len ^ 0xFFFF) != nlen) throw std::runtime_error("stored length check");
        for (unsigned i = 0; i < len; ++i) out.push_back(static_cast<std::uint8_t>(bits(8)));
      } else if (type == 1) {
        for (;;) {
          const int sym = literal();
          if (sym < 256) {
            out.push_back(static_cast<std::uint8_t>(sym));
          } else if (sym == 256) {
            break;
          } else {
            // Lengths are a base plus extra bits, indexed by symbol minus 257. Symbol 266 gives
            // index 9: base 13 and one extra bit, so 13 or 14.
            static const int base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
            static const int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
            // Distances work the same way: symbol 4 has base 5 and one extra bit, so 5 or 6.
            static const int dbase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
            static const int dextra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
            const int l = sym - 257;
            // The fixed code can also spell 286 and 287, which have no table entry.
            if (l >= 29) throw std::runtime_error("bad length symbol");
            const int length = base[l] + static_cast<int>(bits(extra[l]));
            // Fixed distance codes are five bits long, read top bit first, but their extra bits
            // are ordinary numbers read low bit first. Five bits reach 31, so 30 and 31 have to be
            // refused before the lookup.
            const int d = static_cast<int>(reversed(5));
            if (d >= 30) throw std::runtime_error("bad distance symbol");
            const std::size_t distance = dbase[d] + bits(dextra[d]);
            if (distance > out.size()) throw std::runtime_error("distance before the start");
            // Copies one byte at a time because a match may overlap its own output: distance 1
            // with length 258 repeats the last byte 258 times. The source moves along as the
            // output grows.
            for (int i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
          }
        }
      } else {
        throw std::runtime_error("unexpected block type");
      }
    }
    return out;
  }
  // Counts a partly read last byte as used, since the checksum after the stream starts on the next
  // whole byte.
  std::size_t bytesUsed() const { return (bitPos_ + 7) / 8; }

 private:
  // Takes bits from the low end of each byte, the first one read becoming bit 0 of the result.
  // Asking for zero bits reads nothing and gives 0, which symbols without extra bits rely on.
  unsigned bits(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i, ++bitPos_) {
      if (bitPos_ / 8 >= in_.size()) throw std::runtime_error("data ends early");
      v |= ((in_[bitPos_ / 8] >> (bitPos_ % 8)) & 1u) << i;
    }
    return v;
  }
  // Huffman codes are packed from their top bit down, the opposite of plain numbers.
  unsigned reversed(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | bits(1);
    return v;
  }
  // Decodes the fixed literal and length code by trying 7, 8, then 9 bits. Seven-bit codes up to
  // 0x17 are 256 to 279; eight-bit ones are 0 to 143 from 0x30 and 280 to 287 from 0xC0; the
  // nine-bit rest, from 0x190, are 144 to 255. No code begins another, so stopping at the first
  // fit is right.
  int literal() {
    unsigned code = reversed(7);
    if (code <= 0x17) return static_cast<int>(code) + 256;
    code = (code << 1) | bits(1);
    if (code >= 0x30 && code <= 0xBF) return static_cast<int>(code) - 0x30;
    if (code >= 0xC0 && code <= 0xC7) return static_cast<int>(code) - 0xC0 + 280;
    code = (code << 1) | bits(1);
    return static_cast<int>(code) - 0x190 + 144;
  }

  const std::vector<std::uint8_t>& in_;
  std::size_t bitPos_ = 0;
};

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Reads back what encodePng wrote, checking every structural rule on the way.
Decoded decode(const std::vector<std::uint8_t>& png) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(png.size() > 8 && std::equal(signature, signature + 8, png.begin()));
  Decoded d;
  std::vector<std::uint8_t> zlib;
  std::vector<std::string> order;
  // Twelve bytes is the smallest chunk: length, type and CRC around no data.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t len = be32(&png[at]);
    EXPECT_LE(at + 12 + len, png.size());
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    // The CRC covers the type and the data but not the length field.
    EXPECT_EQ(be32(&png[at + 8 + len]), crc(&png[at + 4], len + 4)) << "CRC of " << type;
    order.push_back(type);
    const std::uint8_t* data = &png[at + 8];
    if (type == "IHDR") {
      EXPECT_EQ(len, 13u);
      d.width = static_cast<int>(be32(data));
      d.height = static_cast<int>(be32(data + 4));
      EXPECT_EQ(data[8], 8);   // bit depth
      EXPECT_EQ(data[9], 2);   // RGB
      EXPECT_EQ(data[10], 0);  // deflate
      EXPECT_EQ(data[11], 0);  // adaptive filters
      EXPECT_EQ(data[12], 0);  // no interlace
    } else if (type == "IDAT") {
      // The data chunks together form one zlib stream, which may be split between them at any
      // byte.
      zlib.insert(zlib.end(), data, data + len);
    }
    at += 12 + len;
  }
  EXPECT_EQ(order.front(), "IHDR");
  EXPECT_EQ(order.back(), "IEND");

  EXPECT_GE(zlib.size(), 6u);
  EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0) << "zlib header check";
  EXPECT_EQ(zlib[0] & 0x0F, 8) << "deflate";
  // Drops the two header bytes but keeps the four checksum bytes, hence the 4 added to the bytes
  // used below.
  const std::vector<std::uint8_t> body(zlib.begin() + 2, zlib.end());
  Inflater inflater(body);
  const std::vector<std::uint8_t> raw = inflater.run();
  EXPECT_EQ(inflater.bytesUsed() + 4, body.size()) << "trailing data after the deflate stream";
  // Adler-32: one sum of the bytes starting at 1, and a sum of those sums. A lone byte 5 gives 6
  // and 6, stored as 0x00060006.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(be32(&body[body.size() - 4]), (b << 16) | a) << "Adler-32";

  const std::size_t stride = static_cast<std::size_t>(d.width) * 3;
  EXPECT_EQ(raw.size(), (stride + 1) * d.height);
  // The loop below indexes by this size, so a wrong one must stop here; the failed check above is
  // already recorded.
  if (raw.size() != (stride + 1) * d.height) return d;
  d.rgb.resize(stride * d.height);
  for (int y = 0; y < d.height; ++y) {
    const std::uint8_t type = raw[y * (stride + 1)];
    EXPECT_LE(type, 4);
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &d.rgb[y * stride];
    for (std::size_t x = 0; x < stride; ++x) {
      // Filters predict from bytes already decoded, so these read the output, not the input. Three
      // bytes back is the same colour of the pixel to the left; neighbours outside the picture
      // count as 0.
      const int left = x >= 3 ? out[x - 3] : 0, up = y > 0 ? out[x - stride] : 0,
                corner = (x >= 3 && y > 0) ? out[x - stride - 3] : 0;
      int p = 0;
      switch (type) {
        case 1: p = left; break;
        case 2: p = up; break;
        case 3: p = (left + up) / 2; break;
        case 4: {
          // Paeth: picks the neighbour nearest to left + up - corner, ties going to left, then up.
          // With left 10, up 20 and corner 10 the estimate is 20, so up is taken.
          const int e = left + up - corner, pa = std::abs(e - left), pb = std::abs(e - up), pc = std::abs(e - corner);
          p = (pa <= pb && pa <= pc) ? left : pb <= pc ? up : corner;
          break;
        }
      }
      // The sum wraps modulo 256, as the filter's difference did: 250 plus 10 is 4.
      out[x] = static_cast<std::uint8_t>(in[x] + p);
    }
  }
  return d;
}

std::vector<std::uint8_t> picture(int w, int h, const std::string& kind) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  // A fixed seed gives the same noise on every call and run.
  std::mt19937 random(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      if (kind == "flat") {
        p[0] = 11, p[1] = 16, p[2] = 48;
      } else if (kind == "noise") {
        p[0] = static_cast<std::uint8_t>(random()), p[1] = static_cast<std::uint8_t>(random()),
        p[2] = static_cast<std::uint8_t>(random());
      } else {  // a game-like frame: gradient, tiles, a few specks
        p[0] = static_cast<std::uint8_t>(x * 255 / w);
        p[1] = static_cast<std::uint8_t>(((x / 30 + y / 30) % 2) * 120 + y % 7);
        p[2] = static_cast<std::uint8_t>((x * y) % 13 == 0 ? 255 : 40);
      }
    }
  return rgb;
}

TEST(PngEncode, PicturesDecodeBackExactly) {
  struct Case {
    const char* kind;
    int width, height;
  } cases[] = {
      {"flat", 800, 600},   // long matches, stored blocks never needed
      {"frame", 800, 600},  // the screenshot size
      {"noise", 300, 200},  // does not compress: falls back to stored blocks over 64 KiB
      {"frame", 1, 1},     {"frame", 37, 23}, {"noise", 2, 3},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> rgb = picture(c.width, c.height, c.kind);
    const std::vector<std::uint8_t> png = encodePng(c.width, c.height, rgb);
    ASSERT_FALSE(png.empty());
    const Decoded d = decode(png);
    EXPECT_EQ(d.width, c.width) << c.kind;
    EXPECT_EQ(d.height, c.height) << c.kind;
    EXPECT_TRUE(d.rgb == rgb) << c.kind << " " << c.width << " x " << c.height << " decodes differently";
    // Incompressible pixels cost no more than the stored form's few bytes per 64 KiB.
    EXPECT_LT(png.size(), rgb.size() + rgb.size() / 1000 + 200) << c.kind;
  }
  // The pixels take 1,440,000 bytes, so this fails unless repeats are really compressed.
  EXPECT_LT(encodePng(800, 600, picture(800, 600, "flat")).size(), 20000u);
}

TEST(PngEncode, RefusesSizesThatDisagreeWithThePixels) {
  // Twelve bytes are exactly 2 x 2 pixels, so only the last size agrees.
  const std::vector<std::uint8_t> rgb(12);
  EXPECT_TRUE(encodePng(0, 4, rgb).empty());
  EXPECT_TRUE(encodePng(2, -2, rgb).empty());
  EXPECT_TRUE(encodePng(2, 3, rgb).empty());
  EXPECT_FALSE(encodePng(2, 2, rgb).empty());
}

TEST(SurfaceToRgb, ExpandsEachPixelSoItConvertsBack) {
  Surface s(256, 256);
  // Each of the 65536 pixel values appears once, at the index equal to itself, so the index below
  // serves as the expected value too.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) s.row(y)[x] = static_cast<std::uint16_t>(y * 256 + x);
  const std::vector<std::uint8_t> rgb = surfaceToRgb(s);
  ASSERT_EQ(rgb.size(), 256u * 256 * 3);
  for (std::size_t i = 0; i < 65536; ++i) ASSERT_EQ(rgbTo565(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]), i);
  EXPECT_EQ(rgb[0xF800 * 3], 255);
  EXPECT_EQ(rgb[0xF800 * 3 + 1], 0);
  // 0x0821 has the lowest bit of each colour set; one step of six-bit green widens to 4.
  EXPECT_EQ(rgb[0x0821 * 3 + 1], 4);
  EXPECT_EQ(rgb[0xFFFF * 3 + 2], 255);
}

class PngFileTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    // The test's name gives each test its own directory, which matters because both count the
    // entries in it.
    dir = std::filesystem::temp_directory_path() /
          ("png_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

// Returns what the command writes to standard output, or an empty string if it cannot be started.
// Appending by count keeps zero bytes, which raw pixels contain.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST_F(PngFileTest, WritesAFileImageMagickReads) {
  const std::string path = (dir / "shot.png").string();
  const std::vector<std::uint8_t> rgb = picture(800, 600, "frame");
  std::string error;
  ASSERT_TRUE(writePng(path, 800, 600, rgb, &error)) << error;
  std::ifstream f(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(bytes == encodePng(800, 600, rgb));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "temporary file left behind";

  if (std::system("command -v identify >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick not installed";
  // Warnings are merged into the output, so a single one breaks the comparison.
  EXPECT_EQ(output("identify -regard-warnings -format '%m %w %h' '" + path + "' 2>&1"), "PNG 800 600");
  const std::string pixels = output("convert '" + path + "' -depth 8 rgb:- 2>/dev/null");
  // Plain char may be signed, so a byte such as 255 would compare as -1 without the cast.
  EXPECT_TRUE(pixels.size() == rgb.size() && std::equal(rgb.begin(), rgb.end(), pixels.begin(),
                                                        [](std::uint8_t a, char b) { return a == std::uint8_t(b); }))
      << "ImageMagick reads other pixels";
}

TEST_F(PngFileTest, FailureLeavesNoFileAndKeepsWhatWasThere) {
  const std::vector<std::uint8_t> rgb = picture(4, 4, "frame");
  std::string error;
  EXPECT_FALSE(writePng((dir / "no" / "such" / "dir.png").string(), 4, 4, rgb, &error));
  EXPECT_NE(error.find("dir.png"), std::string::npos) << error;

  // A directory in the way cannot be replaced: it stays, and no temporary file is left.
  const auto blocked = dir / "blocked.png";
  // The inner directory keeps the blocking one from being empty, since an empty directory can be
  // removed like a file.
  std::filesystem::create_directories(blocked / "inside");
  EXPECT_FALSE(writePng(blocked.string(), 4, 4, rgb, &error));
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
  // The one entry is the blocking directory; the earlier failure did not create the missing
  // parents either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  // The pixels are for 4 x 4, 48 bytes, where 5 x 4 needs 60.
  EXPECT_FALSE(writePng((dir / "bad.png").string(), 5, 4, rgb, &error));
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.png"));
}

}  // namespace
}  // namespace platform
