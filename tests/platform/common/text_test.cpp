// Fonts made from the game's CreateFont parameters and text drawn into RGB565 buffers: which faces
// are chosen, the cell and its baseline, the horizontal stretch, clipping, transparency, colour,
// underline and the glyph cache.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/common/text.h"
#include "platform/common/text_blend.h"

namespace platform {
namespace {

// A drawing target with a guard border around it: the view covers only the inner width x height,
// the buffer is larger on every side and its pitch is wider than the view, so any write outside the
// target lands in the guard.
class Canvas {
 public:
  static constexpr int kGuard = 16;
  static constexpr std::uint16_t kGuardValue = 0xA5A5;

  Canvas(int width, int height, std::uint16_t background = 0)
      : width_(width),
        height_(height),
        pitch_(width + 2 * kGuard),
        buffer_((height + 2 * kGuard) * pitch_, kGuardValue) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) at(x, y) = background;
  }
  // A background that differs from pixel to pixel, so untouched pixels can be told apart.
  static Canvas patterned(int width, int height) {
    Canvas c(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) c.at(x, y) = pattern(x, y);
    return c;
  }
  static std::uint16_t pattern(int x, int y) { return static_cast<std::uint16_t>(0x1234 + x * 2731 + y * 4909); }

  PixelView565 view() { return {&at(0, 0), width_, height_, pitch_}; }
  std::uint16_t& at(int x, int y) { return buffer_[(y + kGuard) * pitch_ + x + kGuard]; }
  int width() const { return width_; }
  int height() const { return height_; }

  bool guardIntact() const {
    for (int y = -kGuard; y < height_ + kGuard; ++y)
      for (int x = -kGuard; x < width_ + kGuard; ++x) {
        const bool inside = x >= 0 && y >= 0 && x < width_ && y < height_;
        if (!inside && buffer_[(y + kGuard) * pitch_ + x + kGuard] != kGuardValue) return false;
      }
    return true;
  }
  bool operator==(const Canvas& other) const { return buffer_ == other.buffer_; }

 private:
  int width_, height_, pitch_;
  std::vector<std::uint16_t> buffer_;
};

struct InkBox {
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive
  int pixels = 0;
};

// The pixels that differ from the given background value.
InkBox inkOf(Canvas& canvas, std::uint16_t background) {
  InkBox box;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.at(x, y) != background) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
        ++box.pixels;
      }
  return box;
}

constexpr ColorRef kWhite = 0xFFFFFF;

// The four fonts of the game, made as the game makes them.
struct GameFont {
  const char* name;
  FontRequest request;
  const char* style;  // the Liberation Serif face it must resolve to
};

const GameFont kGameFonts[] = {
    {"fontBoldItalic", {"Times New Roman", 15, 8, 600, true, false, FontQuality::Proof}, "Bold Italic"},
    {"fontUnderlined", {"Times New Roman", 16, 9, 0, false, true, FontQuality::Proof}, "Regular"},
    {"fontSmall", {"Times New Roman", 15, 8, 0, false, false, FontQuality::Proof}, "Regular"},
    {"fontLarge", {"Times New Roman", 25, 11, 0, false, false, FontQuality::Proof}, "Regular"},
};

class GameFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const auto& f : kGameFonts) {
      std::string error;
      fonts_.push_back(createFont(f.request, &error));
      ASSERT_NE(fonts_.back(), nullptr) << f.name << ": " << error;
    }
  }
  static void TearDownTestSuite() { fonts_.clear(); }
  static const Font* font(int i) { return fonts_[i].get(); }
  static const Font* byName(const char* name) {
    for (std::size_t i = 0; i < std::size(kGameFonts); ++i)
      if (std::string(kGameFonts[i].name) == name) return fonts_[i].get();
    return nullptr;
  }
  static inline std::vector<std::unique_ptr<Font>> fonts_;
};

TEST_F(GameFonts, ResolveToLiberationSerifWithTheRequestedCell) {
  for (std::size_t i = 0; i < std::size(kGameFonts); ++i) {
    SCOPED_TRACE(kGameFonts[i].name);
    const Font* f = font(static_cast<int>(i));
    EXPECT_EQ(f->face().family, "Liberation Serif");
    EXPECT_EQ(f->face().style, kGameFonts[i].style);
    EXPECT_EQ(f->metrics().height, kGameFonts[i].request.height);
    EXPECT_EQ(f->metrics().ascent + f->metrics().descent, f->metrics().height);
    EXPECT_EQ(f->metrics().averageCharWidth, kGameFonts[i].request.width);
    EXPECT_EQ(f->underlined(), kGameFonts[i].request.underline);
    EXPECT_EQ(textExtent(f, "Hg").height, kGameFonts[i].request.height);
  }
}

// A font made with its characters left to their first use (as openFont makes them while no pixels
// are drawn) draws, measures and underlines exactly as one made with them at once, the first use
// being a glyph, a coverage map or the metrics. A mono request shows the request is kept too.
TEST(FontsMadeLater, DrawAsFontsMadeAtOnce) {
  std::vector<FontRequest> requests;
  for (const auto& f : kGameFonts) requests.push_back(f.request);
  requests.push_back({"Times New Roman", 15, 8, 0, false, false, FontQuality::NonAntialiased});
  for (const FontRequest& request : requests) {
    SCOPED_TRACE(std::to_string(request.height) + (request.underline ? " underlined" : "") +
                 (request.quality == FontQuality::NonAntialiased ? " mono" : ""));
    const auto atOnce = createFont(request);
    ASSERT_NE(atOnce, nullptr);
    EXPECT_TRUE(atOnce->glyphsMade());
    for (int firstUse = 0; firstUse < 3; ++firstUse) {
      const auto later = createFont(request, nullptr, true);
      ASSERT_NE(later, nullptr);
      EXPECT_FALSE(later->glyphsMade());
      EXPECT_EQ(later->underlineTop(), atOnce->underlineTop());
      EXPECT_EQ(later->underlineThickness(), atOnce->underlineThickness());
      switch (firstUse) {
        case 0: EXPECT_EQ(later->metrics().maxCharWidth, atOnce->metrics().maxCharWidth); break;
        case 1: EXPECT_EQ(later->glyph('W').advance, atOnce->glyph('W').advance); break;
        default: {
          const Font::Glyph& g = atOnce->glyph('g');
          ASSERT_GT(g.width * g.height, 0);
          EXPECT_EQ(std::memcmp(later->coverage(g), atOnce->coverage(g), static_cast<size_t>(g.width * g.height)), 0);
          break;
        }
      }
      EXPECT_TRUE(later->glyphsMade());
      const FontMetrics &a = atOnce->metrics(), &b = later->metrics();
      EXPECT_EQ(std::tie(a.height, a.ascent, a.descent, a.averageCharWidth, a.maxCharWidth),
                std::tie(b.height, b.ascent, b.descent, b.averageCharWidth, b.maxCharWidth));
      Canvas drawnAtOnce = Canvas::patterned(300, 40), drawnLater = Canvas::patterned(300, 40);
      const std::string text = "Game info: 123 gjW_ \xC4\xE9";
      drawText(drawnAtOnce.view(), atOnce.get(), 2, 5, text, kWhite);
      drawText(drawnLater.view(), later.get(), 2, 5, text, kWhite);
      EXPECT_TRUE(drawnLater == drawnAtOnce);
      EXPECT_EQ(textExtent(later.get(), text).width, textExtent(atOnce.get(), text).width);
    }
  }
}

// Whether the library is loaded in this process (opening it with RTLD_NOLOAD loads nothing).
bool loaded(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// The game's fonts keep drawing once fontsMade has let the font libraries go, a font made after
// that brings them back, and a font whose characters wait for their first use makes them then
// and lets the libraries go again. (AddressSanitizer keeps closed libraries mapped.)
TEST(FontsMade, TheFontLibrariesGoAndComeBackWhenNeeded) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kClosedLibrariesGo = false;
#else
  constexpr bool kClosedLibrariesGo = true;
#endif
  const FontRequest request = kGameFonts[0].request;
  const Font* font = openFont(request);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(loaded(QUORIX_FREETYPE_SONAME));
  EXPECT_TRUE(loaded(QUORIX_FONTCONFIG_SONAME));
  Canvas before = Canvas::patterned(200, 30);
  drawText(before.view(), font, 2, 4, "Lines: 12 gjW", kWhite);

  fontsMade();
  if (kClosedLibrariesGo) {
    EXPECT_FALSE(loaded(QUORIX_FREETYPE_SONAME));
    EXPECT_FALSE(loaded(QUORIX_FONTCONFIG_SONAME));
  }
  Canvas after = Canvas::patterned(200, 30);
  drawText(after.view(), font, 2, 4, "Lines: 12 gjW", kWhite);
  EXPECT_TRUE(after == before);

  // Made again after the libraries went: the same face and the same pixels.
  const Font* again = openFont(request);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->face().file, font->face().file);
  Canvas drawnAgain = Canvas::patterned(200, 30);
  drawText(drawnAgain.view(), again, 2, 4, "Lines: 12 gjW", kWhite);
  EXPECT_TRUE(drawnAgain == before);

  setGlyphsAtFirstUse(true);
  const Font* later = openFont(request);
  setGlyphsAtFirstUse(false);
  ASSERT_NE(later, nullptr);
  fontsMade();
  EXPECT_FALSE(later->glyphsMade());
  Canvas drawnLater = Canvas::patterned(200, 30);
  drawText(drawnLater.view(), later, 2, 4, "Lines: 12 gjW", kWhite);
  EXPECT_TRUE(drawnLater == before);
  if (kClosedLibrariesGo) {
    EXPECT_FALSE(loaded(QUORIX_FREETYPE_SONAME));
  }
}

TEST(FontSelection, WeightAndItalicPickTheFace) {
  const struct {
    int weight;
    bool italic;
    const char* style;
  } rows[] = {
      {0, false, "Regular"}, {400, false, "Regular"}, {600, false, "Bold"},       {700, false, "Bold"},
      {900, false, "Bold"},  {0, true, "Italic"},     {600, true, "Bold Italic"}, {700, true, "Bold Italic"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("weight " + std::to_string(row.weight) + (row.italic ? " italic" : ""));
    std::string error;
    auto f = createFont({"Times New Roman", 15, 8, row.weight, row.italic, false}, &error);
    ASSERT_NE(f, nullptr) << error;
    EXPECT_EQ(f->face().family, "Liberation Serif");
    EXPECT_EQ(f->face().style, row.style);
  }
}

// "Hg" stays inside its cell; the baseline lies at y + ascent ("H" stands on it, "g" hangs below).
TEST_F(GameFonts, InkStaysInTheCellWithTheBaselineAtTheAscent) {
  for (std::size_t i = 0; i < std::size(kGameFonts); ++i) {
    SCOPED_TRACE(kGameFonts[i].name);
    const Font* f = font(static_cast<int>(i));
    const FontMetrics& m = f->metrics();
    const int x = 20, y = 10;
    Canvas hg(120, 60);
    drawText(hg.view(), f, x, y, "Hg", kWhite);
    const InkBox ink = inkOf(hg, 0);
    ASSERT_GT(ink.pixels, 0);
    EXPECT_GE(ink.top, y);
    EXPECT_LT(ink.bottom, y + m.height);
    EXPECT_GE(ink.left, x - 1);  // the italic H may lean a pixel to the left of its pen
    EXPECT_LE(ink.right, x + textExtent(f, "Hg").width + 1);

    Canvas h(120, 60);
    drawText(h.view(), f, x, y, "H", kWhite);
    for (int row = 0; row < f->underlineThickness(); ++row)  // the underline is not the letter's
      for (int px = 0; px < h.width(); ++px) h.at(px, y + f->underlineTop() + row) = 0;
    const InkBox hInk = inkOf(h, 0);
    EXPECT_EQ(hInk.bottom, y + m.ascent - 1);
    EXPECT_GT(ink.bottom, y + m.ascent - 1);           // the g's descender
    EXPECT_GE(y + m.ascent - hInk.top, m.height / 2);  // a capital fills more than half the cell
  }
}

// Every printable ASCII character fits in the cell vertically, the underline included.
TEST_F(GameFonts, EveryAsciiCharacterFitsTheCellHeight) {
  std::string ascii;
  for (char c = 32; c < 127; ++c) ascii += c;
  for (std::size_t i = 0; i < std::size(kGameFonts); ++i) {
    SCOPED_TRACE(kGameFonts[i].name);
    const Font* f = font(static_cast<int>(i));
    Canvas c(textExtent(f, ascii).width + 40, 80);
    drawText(c.view(), f, 20, 30, ascii, kWhite);
    const InkBox ink = inkOf(c, 0);
    EXPECT_GE(ink.top, 30);
    EXPECT_LT(ink.bottom, 30 + f->metrics().height);
  }
}

// The requested width is the average character width: the lower-case letters and the space,
// weighted by their frequency in English text (the measure GDI's fonts carried), come out near it,
// while the same font without a width keeps its natural, much narrower proportions.
TEST_F(GameFonts, AverageWidthIsNearTheRequestedWidth) {
  static constexpr std::pair<char, int> kFrequency[] = {
      {'a', 64}, {'b', 14}, {'c', 27}, {'d', 35}, {'e', 100}, {'f', 20}, {'g', 14}, {'h', 42}, {'i', 63},
      {'j', 3},  {'k', 6},  {'l', 35}, {'m', 20}, {'n', 56},  {'o', 56}, {'p', 17}, {'q', 4},  {'r', 49},
      {'s', 56}, {'t', 71}, {'u', 31}, {'v', 10}, {'w', 18},  {'x', 3},  {'y', 18}, {'z', 2},  {' ', 166}};
  auto average = [](const Font* f) {
    double sum = 0;
    for (const auto& [c, weight] : kFrequency) sum += textExtent(f, std::string(1, c)).width * weight;
    return sum / 1000.0;
  };
  for (std::size_t i = 0; i < std::size(kGameFonts); ++i) {
    SCOPED_TRACE(kGameFonts[i].name);
    const double wanted = kGameFonts[i].request.width;
    EXPECT_NEAR(average(font(static_cast<int>(i))), wanted, wanted * 0.12);

    FontRequest natural = kGameFonts[i].request;
    natural.width = 0;
    auto unstretched = createFont(natural);
    ASSERT_NE(unstretched, nullptr);
    EXPECT_LT(average(unstretched.get()), wanted * 0.85);
    EXPECT_EQ(unstretched->metrics().height, kGameFonts[i].request.height);  // width leaves the height alone
  }
}

// The info panel's labels end before the values that the panel places after them.
TEST_F(GameFonts, PanelLabelsEndBeforeTheirValues) {
  const struct {
    const char* label;
    int valueX;
  } rows[] = {{"Difficulty:", 710}, {"Your place: ", 730}, {"FPS: ", 690},
              {"Type:", 680},       {"Artist:", 680},      {"Song:", 680}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_LT(630 + textExtent(byName("fontSmall"), row.label).width, row.valueX);
  }
}

// Drawing into a small target gives exactly the pixels of the same drawing on a large one,
// restricted to the target, wherever the text lies; nothing outside the target is written.
TEST_F(GameFonts, TextIsClippedToTheTarget) {
  const int w = 40, h = 20;
  const struct {
    int x, y;
  } rows[] = {
      {5, 2},     {-5, -5},  {-30, 3},  {30, 10},         {35, -10},          {0, 15},      {-1000, 0},
      {0, -1000}, {1000, 0}, {0, 1000}, {INT_MAX - 3, 0}, {INT_MIN, INT_MIN}, {0, INT_MAX}, {INT_MIN + 5, INT_MAX - 5}};
  const Font* f = byName("fontUnderlined");
  const std::string text = "Game info: Wg";
  for (const auto& row : rows) {
    SCOPED_TRACE("at " + std::to_string(row.x) + ", " + std::to_string(row.y));
    Canvas small = Canvas::patterned(w, h);
    drawText(small.view(), f, row.x, row.y, text, kWhite);
    EXPECT_TRUE(small.guardIntact());

    const int ox = 400, oy = 200;  // where the small target sits within the large one
    const bool nearby = row.x > -ox && row.x < ox && row.y > -oy && row.y < oy;
    Canvas large(2 * ox + w, 2 * oy + h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) large.at(ox + x, oy + y) = Canvas::pattern(x, y);
    if (nearby) drawText(large.view(), f, ox + row.x, oy + row.y, text, kWhite);
    bool same = true;
    for (int y = 0; y < h && same; ++y)
      for (int x = 0; x < w && same; ++x) same = small.at(x, y) == large.at(ox + x, oy + y);
    EXPECT_TRUE(same);
  }
}

TEST_F(GameFonts, BadTargetsDrawNothing) {
  std::vector<std::uint16_t> pixels(64, 0x1111);
  const PixelView565 rows[] = {
      {nullptr, 8, 8, 8},        {pixels.data(), 0, 8, 8},  {pixels.data(), 8, 0, 8},
      {pixels.data(), -8, 8, 8}, {pixels.data(), 8, -8, 8}, {pixels.data(), 8, 8, 4},
  };
  for (const auto& view : rows) {
    drawText(view, byName("fontSmall"), 0, 0, "Hg", kWhite);
    for (std::uint16_t p : pixels) ASSERT_EQ(p, 0x1111);
  }
}

// Transparent background: spaces touch nothing, and every changed pixel is one the glyphs cover
// (as drawing white on black shows them); the rest of the patterned background stays as it was.
TEST_F(GameFonts, OnlyGlyphPixelsAreTouched) {
  for (std::size_t i = 0; i < std::size(kGameFonts); ++i) {
    SCOPED_TRACE(kGameFonts[i].name);
    const Font* f = font(static_cast<int>(i));
    Canvas spaces = Canvas::patterned(100, 40);
    const Canvas before = spaces;
    drawText(spaces.view(), f, 5, 5, "     ", kWhite);
    for (int row = 0; row < f->underlineThickness(); ++row)  // all a space may show is the underline
      for (int px = 0; px < spaces.width(); ++px)
        spaces.at(px, 5 + f->underlineTop() + row) = Canvas::pattern(px, 5 + f->underlineTop() + row);
    EXPECT_TRUE(spaces == before);

    Canvas mask(100, 40);
    drawText(mask.view(), f, 5, 5, "Hg ix", kWhite);
    Canvas drawn = Canvas::patterned(100, 40);
    drawText(drawn.view(), f, 5, 5, "Hg ix", 0x336699);
    int touched = 0, untouched = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 100; ++x) {
        if (drawn.at(x, y) != Canvas::pattern(x, y)) {
          ++touched;
          EXPECT_NE(mask.at(x, y), 0) << "at " << x << ", " << y;
        } else if (mask.at(x, y) == 0) {
          ++untouched;
        }
      }
    EXPECT_GT(touched, 0);
    // The cell holds far more background than ink.
    EXPECT_GT(untouched, textExtent(f, "Hg ix").width * f->metrics().height / 2);
  }
}

// A fully covered pixel takes the colour's 16-bit value exactly; partly covered ones lie between
// the background and the colour in every channel.
TEST_F(GameFonts, FullyCoveredPixelsHaveTheExactColour) {
  const struct {
    ColorRef colour;
    std::uint16_t expected;
    std::uint16_t background;
  } rows[] = {
      {0xC8C8C8, 0xCE59, 0x0008},  // labels: RGB(200, 200, 200)
      {0xE6C8C8, 0xCE5C, 0x0008},  // values: RGB(200, 200, 230)
      {0xD2D2D2, 0xD69A, 0x0008},  // headings: RGB(210, 210, 210)
      {0x000000, 0x0000, 0xFFFF},  // shadows
      {0x0000FF, 0xF800, 0x0000},  // pure red: red is the low byte of a COLORREF, the top bits here
      {0xFF0000, 0x001F, 0x0000},  // pure blue
  };
  const Font* f = byName("fontLarge");
  for (const auto& row : rows) {
    SCOPED_TRACE("colour " + std::to_string(row.colour));
    Canvas c(120, 40, row.background);
    drawText(c.view(), f, 4, 4, "IHl", row.colour);
    int exact = 0;
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x) {
        const std::uint16_t p = c.at(x, y);
        if (p == row.expected) ++exact;
        for (const auto& [shift, mask] : {std::pair{11, 31}, std::pair{5, 63}, std::pair{0, 31}}) {
          const int v = (p >> shift) & mask, a = (row.background >> shift) & mask, b = (row.expected >> shift) & mask;
          EXPECT_TRUE(v >= std::min(a, b) && v <= std::max(a, b)) << "at " << x << ", " << y;
        }
      }
    EXPECT_GE(exact, 30);  // the stems of I, H and l at a 23-pixel em
  }
}

TEST(TextBlend, CoverageMixesEachChannel) {
  using text_detail::blend565;
  using text_detail::spread565;
  const struct {
    std::uint16_t dst, src;
    unsigned coverage;
    std::uint16_t expected;
  } rows[] = {
      {0x1234, 0xFFFF, 0, 0x1234},  {0x1234, 0xFFFF, 32, 0xFFFF},
      {0xFFFF, 0x0000, 32, 0x0000}, {0xFFFF, 0x0000, 16, 0x7BEF},  // every channel halves, truncated: 15, 31, 15
      {0x0000, 0xFFFF, 16, 0x7BEF}, {0xF800, 0x001F, 16, 0x780F},  // red fades as blue grows
      {0x07E0, 0x0000, 8, 0x05E0},                                 // green 63 -> 47
  };
  for (const auto& row : rows) {
    EXPECT_EQ(blend565(row.dst, spread565(row.src), row.coverage), row.expected)
        << std::hex << row.dst << " + " << row.src << " at " << std::dec << row.coverage;
  }
}

TEST_F(GameFonts, UnderlineRunsUnderTheWholeStringInsideTheCell) {
  const Font* f = byName("fontUnderlined");
  ASSERT_TRUE(f->underlined());
  for (const char* text : {"Game info:", "Music info:", "a  b"}) {
    SCOPED_TRACE(text);
    const int x = 10, y = 10;
    const int width = textExtent(f, text).width;
    Canvas c(200, 40);
    drawText(c.view(), f, x, y, text, 0xD2D2D2);
    // A row of solid colour from x to x + width - 1, below the baseline and inside the cell.
    int solidRow = -1;
    for (int row = y + f->metrics().ascent; row < y + f->metrics().height && solidRow < 0; ++row) {
      bool solid = true;
      for (int px = x; px < x + width; ++px) solid = solid && c.at(px, row) == 0xD69A;
      if (solid) solidRow = row;
    }
    ASSERT_GE(solidRow, 0);
    EXPECT_EQ(c.at(x - 1, solidRow), 0);
    EXPECT_EQ(c.at(x + width, solidRow), 0);
  }
  // The same text in the plain font has no such row.
  Canvas plain(200, 40);
  drawText(plain.view(), byName("fontSmall"), 10, 10, "a  b", kWhite);
  for (int row = 10; row < 25; ++row) EXPECT_EQ(plain.at(13 + textExtent(byName("fontSmall"), "a").width, row), 0);
}

TEST_F(GameFonts, EmptyAndLongStrings) {
  const Font* f = byName("fontSmall");
  Canvas c = Canvas::patterned(200, 30);
  const Canvas before = c;
  drawText(c.view(), f, 10, 5, "", kWhite);
  EXPECT_TRUE(c == before);
  EXPECT_EQ(textExtent(f, "").width, 0);
  EXPECT_EQ(textExtent(f, "").height, 15);

  const std::string longText(100000, 'W');
  EXPECT_EQ(textExtent(f, longText).width, 100000 * textExtent(f, "W").width);
  drawText(c.view(), f, -50, 5, longText, kWhite);
  EXPECT_TRUE(c.guardIntact());
  // The W's run across the whole target, into its first and last columns.
  for (const int x : {0, 199}) {
    int changed = 0;
    for (int y = 0; y < 30; ++y) changed += c.at(x, y) != Canvas::pattern(x, y);
    EXPECT_GT(changed, 0) << "column " << x;
  }
}

// Every byte is a character: bytes above 127 draw their Windows-1252 characters (never a negative
// index), and the extent of all 256 is the sum of their advances.
TEST_F(GameFonts, EveryByteValueIsACharacter) {
  const Font* f = byName("fontSmall");
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  int sum = 0;
  for (int c = 0; c < 256; ++c) sum += f->glyph(static_cast<unsigned char>(c)).advance;
  EXPECT_EQ(textExtent(f, all).width, sum);
  Canvas canvas(400, 30);
  drawText(canvas.view(), f, -1500, 5, all, kWhite);
  EXPECT_TRUE(canvas.guardIntact());

  for (const char* s : {"\x80", "\xE9", "\xFC"}) {  // euro sign, e acute, u diaeresis
    Canvas one(40, 30);
    drawText(one.view(), f, 5, 5, s, kWhite);
    EXPECT_GT(inkOf(one, 0).pixels, 0) << static_cast<int>(static_cast<unsigned char>(s[0]));
  }
  // é is e with an accent above it: the same width, ink reaching higher.
  Canvas e(40, 30), eAcute(40, 30);
  drawText(e.view(), f, 5, 5, "e", kWhite);
  drawText(eAcute.view(), f, 5, 5, "\xE9", kWhite);
  EXPECT_EQ(textExtent(f, "\xE9").width, textExtent(f, "e").width);
  EXPECT_LT(inkOf(eAcute, 0).top, inkOf(e, 0).top);
}

// The glyph cache: the same text gives the same pixels every time, whatever was drawn in between,
// and a string drawn one character at a time (as the wave text is) equals the string drawn at once.
TEST_F(GameFonts, CachedGlyphsDrawTheSameEveryTime) {
  for (std::size_t i = 0; i < std::size(kGameFonts); ++i) {
    SCOPED_TRACE(kGameFonts[i].name);
    const Font* f = font(static_cast<int>(i));
    const std::string text = "You on the first place !";
    Canvas first = Canvas::patterned(400, 40);
    drawText(first.view(), f, 3, 4, text, 0xC8C8C8);
    Canvas other(400, 40);
    for (std::size_t j = 0; j < std::size(kGameFonts); ++j)
      drawText(other.view(), font(static_cast<int>(j)), 0, 0, "Level 2 MIDI", kWhite);
    Canvas second = Canvas::patterned(400, 40);
    drawText(second.view(), f, 3, 4, text, 0xC8C8C8);
    EXPECT_TRUE(first == second);

    if (f->underlined()) continue;
    Canvas byChar = Canvas::patterned(400, 40);
    int x = 3;
    for (char c : text) {
      drawText(byChar.view(), f, x, 4, std::string_view(&c, 1), 0xC8C8C8);
      x += textExtent(f, std::string_view(&c, 1)).width;
    }
    EXPECT_TRUE(byChar == first);
  }
}

TEST_F(GameFonts, SameRequestGivesTheSamePixels) {
  auto again = createFont(kGameFonts[0].request);
  ASSERT_NE(again, nullptr);
  Canvas a(200, 30), b(200, 30);
  drawText(a.view(), font(0), 2, 2, "normal 11 60 MIDI", kWhite);
  drawText(b.view(), again.get(), 2, 2, "normal 11 60 MIDI", kWhite);
  EXPECT_TRUE(a == b);
}

TEST(NullFont, DrawsNothingAndMeasuresNothing) {
  Canvas c = Canvas::patterned(40, 20);
  const Canvas before = c;
  drawText(c.view(), nullptr, 0, 0, "Pause", kWhite);
  EXPECT_TRUE(c == before);
  const TextExtent e = textExtent(nullptr, "Pause");
  EXPECT_EQ(e.width, 0);
  EXPECT_EQ(e.height, 0);
}

TEST(FontQualityMode, NonAntialiasedGlyphsAreSolid) {
  auto f = createFont({"Times New Roman", 15, 8, 0, false, false, FontQuality::NonAntialiased});
  ASSERT_NE(f, nullptr);
  Canvas c(200, 30);
  drawText(c.view(), f.get(), 2, 2, "Press Esc", 0xC8C8C8);
  int ink = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 200; ++x) {
      const std::uint16_t p = c.at(x, y);
      EXPECT_TRUE(p == 0 || p == 0xCE59) << "at " << x << ", " << y;
      ink += p != 0;
    }
  EXPECT_GT(ink, 40);
}

TEST(FontSizes, HeightsAndWidthsGiveTheirCells) {
  const struct {
    int height, width;
    int cellHeight;  // 0: the em's own cell, larger than the em
  } rows[] = {{1, 0, 1}, {8, 4, 8}, {40, 0, 40}, {256, 256, 256}, {-14, 0, 0}, {0, 0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.height) + " x " + std::to_string(row.width));
    std::string error;
    auto f = createFont({"Times New Roman", row.height, row.width}, &error);
    ASSERT_NE(f, nullptr) << error;
    if (row.cellHeight > 0) {
      EXPECT_EQ(f->metrics().height, row.cellHeight);
    } else {
      const int em = row.height < 0 ? -row.height : 16;
      EXPECT_GT(f->metrics().height, em);
      EXPECT_LT(f->metrics().height, em * 3 / 2);
    }
    Canvas c(60, 60);
    drawText(c.view(), f.get(), 0, 0, "Hg", kWhite);
    EXPECT_TRUE(c.guardIntact());
  }
}

TEST(FontErrors, FailuresSayWhy) {
  const std::string notAFont = std::string(TEXT_TEST_SOURCE_DIR) + "/text_test.cpp";
  const struct {
    const char* what;
    std::string file;  // empty: through fontconfig
    FontRequest request;
    const char* messagePart;
  } rows[] = {
      {"missing file", "/nonexistent/font.ttf", {"", 15, 8}, "/nonexistent/font.ttf"},
      {"not a font", notAFont, {"", 15, 8}, "text_test.cpp"},
      {"height too large", "", {"Times New Roman", 100000, 8}, "100000"},
      {"width too large", "", {"Times New Roman", 15, INT_MIN}, "outside"},
      {"negative height too large", "", {"Times New Roman", INT_MIN, 0}, "outside"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string error;
    auto f = row.file.empty() ? createFont(row.request, &error) : createFontFromFile(row.file, 0, row.request, &error);
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(error.find(row.messagePart), std::string::npos) << error;
  }
  // Without an error string a failure is still just a null font.
  EXPECT_EQ(createFontFromFile("/nonexistent/font.ttf", 0, {"", 15, 8}), nullptr);
}

TEST(FontFile, LoadsWithoutFontconfig) {
  std::string error;
  auto f = createFontFromFile("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 0, {"", 15, 8},
                              &error);
  ASSERT_NE(f, nullptr) << error;
  EXPECT_EQ(f->face().family, "Liberation Serif");
  auto viaFontconfig = createFont({"Times New Roman", 15, 8});
  ASSERT_NE(viaFontconfig, nullptr);
  EXPECT_EQ(textExtent(f.get(), "Difficulty:").width, textExtent(viaFontconfig.get(), "Difficulty:").width);
}

// A font written as data and read back (the web build's fonts) draws, measures and underlines as
// the font it was made from, a font made with its characters left for later included; a list cut
// short or with a character's map outside its coverage is refused whole.
TEST(FontData, ReadBackDrawsAsTheFontWritten) {
  std::vector<uint8_t> list = {'Q', 'F', 'O', 'N', 'T', 'S', '1', '\n'};
  std::vector<std::unique_ptr<Font>> made;
  for (const auto& f : kGameFonts) {
    made.push_back(createFont(f.request, nullptr, &f == &kGameFonts[0]));
    ASSERT_NE(made.back(), nullptr);
    FontData::write(f.request, *made.back(), list);
  }
  std::vector<FontData::Entry> read;
  std::string error;
  ASSERT_TRUE(FontData::read(list, read, error)) << error;
  ASSERT_EQ(read.size(), made.size());
  const std::string text = "Game info: 123 gjW_ \xC4\xE9";
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(FontData::sameRequest(read[i].request, kGameFonts[i].request));
    const Font &a = *made[i], &b = *read[i].font;
    EXPECT_EQ(std::tie(a.metrics().height, a.metrics().ascent, a.metrics().maxCharWidth, a.metrics().averageCharWidth),
              std::tie(b.metrics().height, b.metrics().ascent, b.metrics().maxCharWidth, b.metrics().averageCharWidth));
    EXPECT_EQ(a.underlineTop(), b.underlineTop());
    EXPECT_EQ(a.underlineThickness(), b.underlineThickness());
    Canvas drawnA = Canvas::patterned(300, 40), drawnB = Canvas::patterned(300, 40);
    drawText(drawnA.view(), &a, 2, 5, text, kWhite);
    drawText(drawnB.view(), &b, 2, 5, text, kWhite);
    EXPECT_TRUE(drawnA == drawnB);
  }
  for (const size_t cut : {size_t{3}, size_t{40}, list.size() - 1}) {
    std::vector<FontData::Entry> none;
    EXPECT_FALSE(FontData::read(std::span(list).first(cut), none, error)) << cut;
    EXPECT_TRUE(none.empty());
  }
  std::vector<uint8_t> damaged = list;
  // The first font's first character's offset (after the mark, the name and 13 numbers) far out.
  const size_t offset = 8 + 4 + kGameFonts[0].request.faceName.size() + 13 * 4 + 4 +
                        read[0].font->face().family.size() + 4 + read[0].font->face().style.size() + 5 * 4;
  damaged[offset + 3] = 0x7F;
  std::vector<FontData::Entry> none;
  EXPECT_FALSE(FontData::read(damaged, none, error));
}
}  // namespace
}  // namespace platform
