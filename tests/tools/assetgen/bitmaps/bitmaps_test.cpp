// Generates the pictures once into a scratch folder and checks every file
// against the game's asset table: format, size, colour key, layout; then that a
// second run writes the same bytes.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <unistd.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assetgen.h"
#include "bitmaps/dmath.h"
#include "bitmaps/font.h"
#include "bitmaps/writers.h"

namespace fs = std::filesystem;

namespace {

// The colour that stands for transparent in a picture; None marks an opaque one.
enum class Key { None, White, Black, Red, Blue };
enum class Kind { Plain, MenuWord };  // menu words must stay inside their picture

// One expected file. With twoStates set, the normal and highlighted pictures are stacked in the
// file, so each state is h / 2 rows high.
struct Asset {
  const char* file;
  int w, h;  // the whole file: two-state pictures are twice the state height
  Key key;
  Kind kind = Kind::Plain;
  bool twoStates = false;
};

// The game's 41 pictures; the three full-screen ones ship as JPEG only.
const Asset kAssets[] = {
    {"titlenew.jpg", 800, 600, Key::None},
    {"loading.bmp", 278, 13, Key::None},
    {"Exit.bmp", 118, 130, Key::White, Kind::MenuWord, true},
    {"resurs.jpg", 800, 600, Key::None},
    {"thank.jpg", 800, 600, Key::None},
    {"Blocks.bmp", 210, 30, Key::Black},
    {"Blend.bmp", 180, 210, Key::Black},
    {"Digits1.bmp", 198, 56, Key::Red},
    {"balls.bmp", 63, 180, Key::White},
    {"Cursor.bmp", 440, 40, Key::Red},
    {"BombAnim.bmp", 900, 90, Key::Blue},
    {"button1.bmp", 26, 52, Key::None, Kind::Plain, true},
    {"button2.bmp", 26, 52, Key::None, Kind::Plain, true},
    {"button3.bmp", 26, 52, Key::None, Kind::Plain, true},
    {"button4.bmp", 26, 52, Key::None, Kind::Plain, true},
    {"Menu.bmp", 196, 60, Key::None},
    {"HiscoreMenu.bmp", 261, 66, Key::None},
    {"OptionsMenu.bmp", 215, 79, Key::None},
    {"Newgame.bmp", 190, 108, Key::White, Kind::MenuWord, true},
    {"ShowFps.bmp", 181, 118, Key::Blue, Kind::MenuWord, true},
    {"Options.bmp", 150, 118, Key::White, Kind::MenuWord, true},
    {"Highscores.bmp", 216, 134, Key::White, Kind::MenuWord, true},
    {"MusicItem.bmp", 130, 98, Key::Blue, Kind::MenuWord, true},
    {"cd.bmp", 47, 30, Key::Blue, Kind::MenuWord},
    {"Midi.bmp", 76, 30, Key::Blue, Kind::MenuWord},
    {"easy.bmp", 59, 27, Key::Red, Kind::MenuWord},
    {"normal.bmp", 91, 27, Key::Red, Kind::MenuWord},
    {"hard.bmp", 57, 27, Key::Red, Kind::MenuWord},
    {"superhard.bmp", 66, 45, Key::Red, Kind::MenuWord},
    {"megahard.bmp", 60, 44, Key::Blue, Kind::MenuWord},
    {"yes.bmp", 45, 28, Key::Blue, Kind::MenuWord},
    {"no.bmp", 33, 21, Key::Blue, Kind::MenuWord},
    {"Type.bmp", 111, 120, Key::Blue, Kind::MenuWord, true},
    {"local.bmp", 66, 29, Key::Blue, Kind::MenuWord},
    {"Internet.bmp", 89, 29, Key::Blue, Kind::MenuWord},
    {"Difficulty.bmp", 179, 104, Key::White, Kind::MenuWord, true},
    {"Return.bmp", 293, 126, Key::White, Kind::MenuWord, true},
    {"Stat.bmp", 127, 4, Key::None},
    {"cur.bmp", 30, 30, Key::Black},
    {"curBmp1.bmp", 86, 102, Key::None},
    {"curBmp2.bmp", 78, 88, Key::None},
};

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
// Packs a colour into 5, 6 and 5 bits, dropping the low bits. Different colours can then meet:
// (250, 3, 5) and pure red (255, 0, 0) both give 0xF800.
uint16_t rgb565(Rgb c) { return uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); }
Rgb keyRgb(Key k) {
  switch (k) {
    case Key::White: return {255, 255, 255};
    case Key::Red: return {255, 0, 0};
    case Key::Blue: return {0, 0, 255};
    // None falls here together with Black, so a caller has to skip unkeyed pictures before asking
    // for their key.
    default: return {0, 0, 0};
  }
}

struct Picture {
  int w = 0, h = 0, bits = 0;
  std::vector<Rgb> px;  // top row first
  std::vector<Rgb> palette;
  // Does no bounds check: x and y must lie inside the picture.
  Rgb at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// A missing file gives an empty vector, which the picture readers report as a failure.
std::vector<uint8_t> readBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  // Each byte is widened before its shift, so that a top byte of 0x80 or more does not run into
  // the sign bit of an int.
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }
uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | uint32_t(d[at + 3]);
}

// Reads an uncompressed bottom-up BMP with a BITMAPINFOHEADER (24 or 8 bits),
// failing the test on anything else.
std::optional<Picture> readBmp(const fs::path& path) {
  std::vector<uint8_t> d = readBytes(path);
  // The 14-byte file header and the 40-byte info header make 54, so the header fields below can be
  // read once this has passed.
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') {
    ADD_FAILURE() << path << ": not a BMP";
    return std::nullopt;
  }
  // A wrong header field is recorded and decoding goes on; nullopt is kept for files whose pixels
  // cannot be made out.
  EXPECT_EQ(le32(d, 2), d.size()) << path << ": size field";
  EXPECT_EQ(le32(d, 14), 40u) << path << ": BITMAPINFOHEADER";
  Picture p;
  p.w = int(le32(d, 18));
  // A top-down BMP stores a negative height, which the cast brings back, and the check below then
  // refuses the file.
  p.h = int(le32(d, 22));
  p.bits = le16(d, 28);
  EXPECT_EQ(le16(d, 26), 1) << path << ": planes";
  EXPECT_EQ(le32(d, 30), 0u) << path << ": uncompressed (BI_RGB)";
  if (p.w <= 0 || p.h <= 0 || (p.bits != 24 && p.bits != 8)) {
    ADD_FAILURE() << path << ": " << p.w << "x" << p.h << " at " << p.bits << " bits (bottom-up 24 or 8 expected)";
    return std::nullopt;
  }
  uint32_t offset = le32(d, 10), colours = le32(d, 46);
  if (p.bits == 8) {
    // In an 8-bit BMP a colour count of 0 stands for the full 256.
    if (colours == 0) colours = 256;
    EXPECT_LE(colours, 256u);
    EXPECT_EQ(offset, 54 + 4 * colours) << path << ": palette placement";
    // Palette entries are stored as blue, green, red and an unused byte, hence the reversed
    // indexes.
    for (uint32_t i = 0; i < colours; ++i) p.palette.push_back({d[54 + 4 * i + 2], d[54 + 4 * i + 1], d[54 + 4 * i]});
  }
  // Rows are padded to a multiple of 4 bytes: at 278 pixels of 24 bits, 834 bytes become 836.
  size_t stride = (size_t(p.w) * p.bits / 8 + 3) & ~size_t(3);
  if (d.size() < offset + stride * p.h) {
    ADD_FAILURE() << path << ": pixel data cut short";
    return std::nullopt;
  }
  for (int y = 0; y < p.h; ++y) {
    // The last row of the picture comes first in the file, so row 0 is read from position h - 1.
    const uint8_t* row = &d[offset + stride * size_t(p.h - 1 - y)];
    for (int x = 0; x < p.w; ++x) {
      if (p.bits == 24) {
        p.px.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]});
      } else {
        if (row[x] >= p.palette.size()) {
          ADD_FAILURE() << path << ": index outside the palette";
          return std::nullopt;
        }
        p.px.push_back(p.palette[row[x]]);
      }
    }
  }
  return p;
}

// Pairs libjpeg's error manager with the place to jump back to. mgr must stay the first member,
// because the error handler casts a pointer to it into a pointer to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

std::optional<Picture> readJpeg(const fs::path& path) {
  std::vector<uint8_t> d = readBytes(path);
  if (d.empty()) {
    ADD_FAILURE() << path << ": missing";
    return std::nullopt;
  }
  jpeg_decompress_struct ci{};
  JpegError err{};
  ci.err = jpeg_std_error(&err.mgr);
  // libjpeg expects this handler not to return, and its default ends the process. Jumping out
  // turns a bad picture into one failed test.
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  // The picture and the row buffer are built before setjmp, since a longjmp past objects with
  // destructors is undefined behaviour.
  Picture p;
  std::vector<uint8_t> row;
  // Zero on the first pass; after an error the handler arrives here again with 1. The decoder was
  // zeroed at its definition, so destroying it works even if the error came while it was being
  // created.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&ci);
    ADD_FAILURE() << path << ": not a readable JPEG";
    return std::nullopt;
  }
  jpeg_create_decompress(&ci);
  jpeg_mem_src(&ci, d.data(), d.size());
  jpeg_read_header(&ci, TRUE);
  // Set between reading the header, which chooses a default, and starting the decoder, which fixes
  // the output format. Greyscale files come out as three channels too.
  ci.out_color_space = JCS_RGB;
  jpeg_start_decompress(&ci);
  p.w = int(ci.output_width);
  p.h = int(ci.output_height);
  p.bits = 24;
  row.resize(size_t(p.w) * 3);
  // The library advances output_scanline as rows are delivered, which is what ends the loop.
  while (ci.output_scanline < ci.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&ci, &r, 1);
    for (int x = 0; x < p.w; ++x) p.px.push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
  }
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
  return p;
}

// Perceived brightness from 0 to 255: the weights add up to 1, so white gives 255 and pure green
// about 150.
float luma(Rgb c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

struct Dirs {
  fs::path root, data, resources;
};

// The process id and the tag keep parallel runs and the tests of one run apart. Whatever an
// earlier process with the same id left behind is cleared first, since stray files would upset the
// file counts.
Dirs makeDirs(const char* tag) {
  fs::path root = fs::temp_directory_path() / ("assetgen-bitmaps-" + std::to_string(getpid()) + "-" + tag);
  fs::remove_all(root);
  Dirs d{root, root / "data", root / "resources"};
  fs::create_directories(d.data);
  fs::create_directories(d.resources);
  return d;
}

// Shares one generation among all tests of the suite, because drawing the pictures is the same
// work for each. The tests must therefore leave the files as they are; one that needs folders of
// its own calls makeDirs with another tag.
class BitmapsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dirs_ = new Dirs(makeDirs("a"));
    assetgen::generateBitmaps(dirs_->data, dirs_->resources);
  }
  static void TearDownTestSuite() {
    fs::remove_all(dirs_->root);
    delete dirs_;
    dirs_ = nullptr;
  }
  static fs::path data(const char* f) { return dirs_->data / f; }
  static fs::path resource(const std::string& f) { return dirs_->resources / f; }
  // Picks the reader by extension. Both give RGB with the top row first, so the checks need not
  // know which format a picture came from.
  static std::optional<Picture> load(const Asset& a) {
    std::string f = a.file;
    return f.ends_with(".jpg") ? readJpeg(data(a.file)) : readBmp(data(a.file));
  }
  static const Dirs* dirs_;
};
const Dirs* BitmapsTest::dirs_ = nullptr;

TEST_F(BitmapsTest, EveryAssetHasItsExactFormatAndSize) {
  for (const Asset& a : kAssets) {
    SCOPED_TRACE(a.file);
    ASSERT_TRUE(fs::is_regular_file(data(a.file))) << "missing";
    std::optional<Picture> p = load(a);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->w, a.w);
    EXPECT_EQ(p->h, a.h);
    // This constrains just the BMP files, as readJpeg reports 24 bits for whatever it decodes.
    EXPECT_EQ(p->bits, 24);
  }
  // The full-screen pictures must be missing as BMP, so the game converts them at its first start.
  for (const char* f : {"titlenew.bmp", "resurs.bmp", "thank.bmp"}) EXPECT_FALSE(fs::exists(data(f))) << f;
  // Each listed file was found above, so an equal count proves that nothing else is in the folder.
  size_t files = std::distance(fs::directory_iterator(dirs_->data), fs::directory_iterator());
  EXPECT_EQ(files, std::size(kAssets)) << "unexpected extra files in data/";
}

// The key is compared at full depth and again after packing to 16 bits. A pixel of (255, 2, 4) in
// a red-keyed picture differs from the key at first but equals it once packed, and would leave a
// hole in the artwork.
TEST_F(BitmapsTest, KeyedPicturesAreTransparentOnlyInTheExactKeyColour) {
  for (const Asset& a : kAssets) {
    if (a.key == Key::None) continue;
    SCOPED_TRACE(a.file);
    std::optional<Picture> p = load(a);
    ASSERT_TRUE(p);
    Rgb key = keyRgb(a.key);
    int transparent = 0, nearKey = 0;
    for (const Rgb& c : p->px) {
      if (c == key)
        ++transparent;
      else if (rgb565(c) == rgb565(key))
        ++nearKey;
    }
    EXPECT_GT(transparent, 0) << "no pixel in the key colour";
    EXPECT_LT(transparent, int(p->px.size())) << "nothing but key colour";
    EXPECT_EQ(nearKey, 0) << "pixels that turn transparent in 16 bits but are not the key colour";
  }
}

TEST_F(BitmapsTest, MenuWordsStayInsideTheirPictures) {
  // A word, its outline and its glow must leave the outermost ring of pixels of
  // each state transparent, else it is cut off on screen.
  for (const Asset& a : kAssets) {
    if (a.kind != Kind::MenuWord) continue;
    SCOPED_TRACE(a.file);
    std::optional<Picture> p = load(a);
    ASSERT_TRUE(p);
    Rgb key = keyRgb(a.key);
    // The border is checked per state: Exit.bmp, 130 rows high, has states in rows 0 to 64 and 65
    // to 129, so rows 64 and 65 must be clear as well as the outer ones.
    int stateH = a.twoStates ? a.h / 2 : a.h;
    for (int s = 0; s < (a.twoStates ? 2 : 1); ++s) {
      int y0 = s * stateH, y1 = y0 + stateH - 1, touching = 0, ink = 0;
      for (int y = y0; y <= y1; ++y)
        for (int x = 0; x < a.w; ++x) {
          bool border = x == 0 || x == a.w - 1 || y == y0 || y == y1;
          if (border && !(p->at(x, y) == key)) ++touching;
          if (!(p->at(x, y) == key)) ++ink;
        }
      EXPECT_EQ(touching, 0) << "state " << s << " reaches the edge";
      // At least a twentieth of the state must be lettering, so that a blank picture cannot pass
      // the border check: more than 63 pixels for the 45 x 28 yes.bmp.
      EXPECT_GT(ink, a.w * stateH / 20) << "state " << s << " holds hardly any lettering";
    }
  }
}

TEST_F(BitmapsTest, TwoStatePicturesShowADifferentHighlight) {
  for (const Asset& a : kAssets) {
    if (!a.twoStates) continue;
    SCOPED_TRACE(a.file);
    std::optional<Picture> p = load(a);
    ASSERT_TRUE(p);
    int h = a.h / 2, differing = 0;
    // Compares each pixel with the one at the same place in the lower state. More than a twentieth
    // must differ, so a few stray pixels do not count as a highlight.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < a.w; ++x) differing += !(p->at(x, y) == p->at(x, y + h));
    EXPECT_GT(differing, a.w * h / 20);
  }
}

// A sprite sheet: every cell the game reads must hold a picture that fills it
// as the layout expects.
struct Sheet {
  const char* file;
  Key key;
  int cellW, cellH, cols, rows;
  float minFill;     // share of non-transparent pixels a cell must have
  int regionY0 = 0;  // only rows from here to the cell bottom are counted
};

// Counts the pixels that are not the key colour, cell by cell, so an empty cell cannot hide behind
// full neighbours. The limit is rounded down: a 9 x 9 ball at 0.25 needs 20 of its 81 pixels. The
// bomb's fuse and the cursor's tip get checks of their own, as a share of the cell says nothing
// about where the pixels lie.
TEST_F(BitmapsTest, SpriteSheetsHaveArtInEveryCell) {
  const Sheet sheets[] = {
      {"Blocks.bmp", Key::Black, 30, 30, 7, 1, 0.98f},  // tiles fill their cell but the corners
      {"Blend.bmp", Key::Black, 30, 30, 6, 7, 0.98f},
      {"balls.bmp", Key::White, 9, 9, 7, 20, 0.25f},
      {"Cursor.bmp", Key::Red, 40, 40, 11, 1, 0.15f},
      {"BombAnim.bmp", Key::Blue, 60, 90, 15, 1, 0.62f, 30},  // the round body fills the lower 60 x 60
      {"Digits1.bmp", Key::Red, 18, 28, 10, 2, 0.2f},         // digits and their shadows
  };
  for (const Sheet& s : sheets) {
    SCOPED_TRACE(s.file);
    std::optional<Picture> p = readBmp(data(s.file));
    ASSERT_TRUE(p);
    Rgb key = keyRgb(s.key);
    for (int r = 0; r < s.rows; ++r)
      for (int c = 0; c < s.cols; ++c) {
        int filled = 0, total = 0;
        for (int y = s.regionY0; y < s.cellH; ++y)
          for (int x = 0; x < s.cellW; ++x, ++total) filled += !(p->at(c * s.cellW + x, r * s.cellH + y) == key);
        EXPECT_GE(filled, int(s.minFill * total)) << "cell column " << c << ", row " << r;
      }
  }
  // The cursor's hot spot is the top-left pixel of each frame: the arrow tip is there.
  std::optional<Picture> cursor = readBmp(data("Cursor.bmp"));
  ASSERT_TRUE(cursor);
  // Frames lie side by side, 40 pixels wide, so frame 3 has its tip at column 120.
  for (int f = 0; f < 11; ++f) EXPECT_FALSE(cursor->at(40 * f, 0) == keyRgb(Key::Red)) << "frame " << f;
  // Each bomb frame: the fuse rises into the top 30 rows.
  std::optional<Picture> bomb = readBmp(data("BombAnim.bmp"));
  ASSERT_TRUE(bomb);
  for (int f = 0; f < 15; ++f) {
    int fuse = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 60; ++x) fuse += !(bomb->at(60 * f + x, y) == keyRgb(Key::Blue));
    EXPECT_GT(fuse, 20) << "bomb frame " << f;
  }
}

// Regions of the background where the game draws light text or sprites must
// stay dark, and the title's version corner and loading slot plain.
TEST_F(BitmapsTest, FullScreenPicturesKeepTheirDrawingAreasDark) {
  // A rectangle with its brightness limits. x1 and y1 lie just outside it: the loading slot covers
  // 276 x 11 pixels. The mean catches an area that is too light overall, the peak a single bright
  // spot that the mean would swallow.
  struct Region {
    const char* file;
    const char* what;
    int x0, y0, x1, y1;
    float maxMean, maxPeak;
  };
  const Region regions[] = {
      {"resurs.jpg", "well", 310, 60, 604, 562, 40, 110},
      {"resurs.jpg", "game info panel", 624, 312, 792, 418, 30, 90},
      {"resurs.jpg", "music info panel", 624, 437, 792, 524, 30, 90},
      {"resurs.jpg", "clock window", 642, 46, 748, 82, 30, 90},
      {"resurs.jpg", "score digits", 82, 128, 208, 163, 30, 90},
      {"resurs.jpg", "next window", 66, 326, 205, 465, 40, 110},
      {"titlenew.jpg", "loading slot", 486, 553, 762, 564, 25, 70},
      {"titlenew.jpg", "version text corner", 742, 2, 798, 24, 35, 90},
  };
  // Each JPEG is decoded once and kept by name, since several regions lie in the same picture.
  std::map<std::string, Picture> pictures;
  for (const char* f : {"resurs.jpg", "titlenew.jpg"}) {
    std::optional<Picture> p = readJpeg(data(f));
    ASSERT_TRUE(p) << f;
    pictures[f] = *p;
  }
  for (const Region& r : regions) {
    const Picture& p = pictures[r.file];
    double sum = 0;
    float peak = 0;
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) {
        float l = luma(p.at(x, y));
        sum += l;
        peak = std::max(peak, l);
      }
    // Matches the exclusive upper bounds of the loops above, so the divisor is exactly the number
    // of pixels summed.
    double mean = sum / ((r.x1 - r.x0) * (r.y1 - r.y0));
    EXPECT_LT(mean, r.maxMean) << r.file << " " << r.what;
    EXPECT_LT(peak, r.maxPeak) << r.file << " " << r.what;
  }
}

TEST_F(BitmapsTest, BannerIsAPalettedBitmap) {
  std::optional<Picture> p = readBmp(resource("banner.bmp"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->w, 200);
  EXPECT_EQ(p->h, 50);
  EXPECT_EQ(p->bits, 8);
  EXPECT_GT(p->palette.size(), 16u) << "the banner deserves more than a handful of colours";
}

// Checks a PNG's structure: signature, chunk CRCs, IHDR, and that the zlib
// stream of stored blocks holds exactly the filtered rows with a valid Adler-32.
void checkPng(const fs::path& path, int size) {
  SCOPED_TRACE(path.filename().string());
  std::vector<uint8_t> d = readBytes(path);
  const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(d.size(), 8u);
  ASSERT_EQ(std::memcmp(d.data(), sig, 8), 0) << "signature";
  size_t at = 8;
  std::vector<uint8_t> z;
  std::vector<std::string> order;
  int width = 0, height = 0;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, 12 bytes besides the
  // data. All its numbers are big-endian.
  while (at + 12 <= d.size()) {
    uint32_t len = be32(d, at);
    ASSERT_LE(at + 12 + len, d.size());
    std::string type(d.begin() + ptrdiff_t(at + 4), d.begin() + ptrdiff_t(at + 8));
    // The CRC covers the type and the data but not the length, hence the start at at + 4 and the 4
    // extra bytes.
    EXPECT_EQ(assetgen::gfx::crc32(&d[at + 4], len + 4), be32(d, at + 8 + len)) << type << " CRC";
    if (type == "IHDR") {
      width = int(be32(d, at + 8));
      height = int(be32(d, at + 12));
      EXPECT_EQ(d[at + 16], 8) << "bit depth";
      EXPECT_EQ(d[at + 17], 6) << "RGBA";
    }
    // A PNG may split its pixel stream over several IDAT chunks, so the parts are joined before
    // the zlib checks.
    if (type == "IDAT") z.insert(z.end(), d.begin() + ptrdiff_t(at + 8), d.begin() + ptrdiff_t(at + 8 + len));
    order.push_back(type);
    at += 12 + len;
  }
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "IHDR");
  EXPECT_EQ(order.back(), "IEND");
  EXPECT_EQ(width, size);
  EXPECT_EQ(height, size);
  // Room for the 2-byte zlib header and the 4-byte Adler-32 at the end.
  ASSERT_GE(z.size(), 6u);
  // The two header bytes, read as one big-endian number, must be a multiple of 31: 0x78 0x01 is
  // 30721 = 31 * 991.
  EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0) << "zlib header check";
  std::vector<uint8_t> raw;
  size_t p = 2;
  bool last = false;
  while (!last) {
    ASSERT_LT(p + 5, z.size());
    // The lowest bit marks the last block and the next two give its type, 0 for stored. Stored
    // data is whole bytes, so each block header starts on a byte boundary and takes 5 bytes: the
    // flags, the length and its complement.
    last = z[p] & 1;
    ASSERT_EQ((z[p] >> 1) & 3, 0) << "stored blocks only";
    uint16_t len = uint16_t(z[p + 1] | z[p + 2] << 8), nlen = uint16_t(z[p + 3] | z[p + 4] << 8);
    ASSERT_EQ(uint16_t(~len), nlen);
    ASSERT_LE(p + 5 + len, z.size());
    raw.insert(raw.end(), z.begin() + ptrdiff_t(p + 5), z.begin() + ptrdiff_t(p + 5 + len));
    p += 5 + len;
  }
  // After the last block exactly the 4 checksum bytes may remain; anything more or less means that
  // the block lengths are wrong.
  ASSERT_EQ(p + 4, z.size());
  EXPECT_EQ(assetgen::gfx::adler32(raw.data(), raw.size()), be32(z, p));
  // Each row is a filter byte followed by 4 bytes a pixel: a 16-pixel icon unpacks to 16 * 65 =
  // 1040 bytes.
  ASSERT_EQ(raw.size(), size_t(size) * (size * 4 + 1));
  int clear = 0, solid = 0;
  for (int y = 0; y < size; ++y) {
    // Filter 0 leaves the row unchanged, which is what lets the alpha values be read straight from
    // it below.
    EXPECT_EQ(raw[size_t(y) * (size * 4 + 1)], 0) << "filter byte";
    for (int x = 0; x < size; ++x) {
      // Skips the filter byte and the pixels before x; alpha is the fourth byte of a pixel.
      uint8_t a = raw[size_t(y) * (size * 4 + 1) + 1 + size_t(x) * 4 + 3];
      clear += a == 0;
      solid += a == 255;
    }
  }
  EXPECT_GT(clear, 0) << "an icon needs transparent corners";
  EXPECT_GT(solid, size * size / 3);
}

TEST_F(BitmapsTest, ProgramIconsAreValidPngs) {
  for (const char* name : {"game-icon", "launcher-icon"})
    for (int size : {16, 32, 48, 256})
      checkPng(resource(std::string(name) + "-" + std::to_string(size) + ".png"), size);
}

// Uses two fresh pairs of folders instead of the suite's shared one, so both runs start from the
// same empty state. The files are compared byte for byte, and the count makes sure that there was
// something to compare.
TEST(BitmapsDeterminism, TwoRunsWriteIdenticalFiles) {
  Dirs a = makeDirs("d1"), b = makeDirs("d2");
  assetgen::generateBitmaps(a.data, a.resources);
  assetgen::generateBitmaps(b.data, b.resources);
  for (const auto& [sub, dir] : {std::pair{"data", a.data}, std::pair{"resources", a.resources}}) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      ++n;
      fs::path other = (sub == std::string("data") ? b.data : b.resources) / e.path().filename();
      EXPECT_TRUE(readBytes(e.path()) == readBytes(other)) << e.path().filename() << " differs between runs";
    }
    EXPECT_GT(n, 0u) << sub;
  }
  // Reached even after a mismatch, because the EXPECT checks above do not leave the test.
  fs::remove_all(a.root);
  fs::remove_all(b.root);
}

// Neither path exists, so the search must fail whatever fonts the machine has. The message has to
// name both places tried and the package to install.
TEST(BitmapsFonts, MissingFontIsReportedWithWhatToInstall) {
  try {
    assetgen::gfx::findFont({"/nonexistent/Serif-Bold.ttf", "/nonexistent/Other.ttf"}, "bold serif");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("/nonexistent/Serif-Bold.ttf"), std::string::npos) << m;
    EXPECT_NE(m.find("/nonexistent/Other.ttf"), std::string::npos) << m;
    EXPECT_NE(m.find("fonts-liberation"), std::string::npos) << m;
  }
}

// The artwork's own exp, log, pow and sine must agree with the system library
// (they exist only to give the same bits on every processor).
TEST(BitmapsMath, OwnFunctionsAgreeWithTheSystemLibrary) {
  using namespace assetgen::dm;
  // Compared as a ratio, since the results run from about 1e-35 to 1e34 and no fixed difference
  // would suit both ends.
  for (double x = -80; x <= 80; x += 0.37) EXPECT_NEAR(expd(x) / std::exp(x), 1.0, 1e-12) << "exp " << x;
  // The true value is smaller than the smallest double, so the result must be exactly zero.
  EXPECT_EQ(expd(-800), 0.0);
  // Multiplying the step spreads the samples evenly over twelve powers of ten, on both sides of 1.
  for (double x = 1e-6; x < 1e6; x *= 1.7) EXPECT_NEAR(logd(x), std::log(x), 1e-12) << "log " << x;
  // 700 radians are more than 111 full turns, so an error in bringing the angle back to one turn
  // would show here.
  for (double x = -700; x <= 700; x += 3.1) {
    EXPECT_NEAR(sind(x), std::sin(x), 1e-12) << "sin " << x;
    EXPECT_NEAR(cosd(x), std::cos(x), 1e-12) << "cos " << x;
  }
  // Negative bases come with whole exponents, where the result is real and its sign depends on odd
  // or even: (-0.4)^3 is -0.064. A zero base, a square root and a fractional power of a small
  // number complete the set.
  const struct { double a, b; } powers[] = {{2.5, 2}, {-1.5, 2}, {-0.4, 3}, {0.3, 5}, {0, 5}, {7, 0.5}, {1e-3, 1.7}};
  // The tolerance is relative for results above 1 and absolute below, so that a result of zero can
  // still be compared.
  for (const auto& p : powers)
    EXPECT_NEAR(powd(p.a, p.b), std::pow(p.a, p.b), 1e-12 * std::max(1.0, std::fabs(std::pow(p.a, p.b))))
        << p.a << "^" << p.b;
}

}  // namespace
