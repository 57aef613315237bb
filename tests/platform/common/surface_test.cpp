// Surfaces: colour conversion, the unclipped blit, colour keys, loss and packed pictures.
#include "platform/common/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::string hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

TEST(ColourConversion, TwentyFourBitColoursKeepTheirHighBits) {
  struct Case {
    ColorRef colour;
    std::uint16_t pixel;
  } cases[] = {
      {rgb(255, 255, 255), 0xFFFF}, {rgb(0, 0, 0), 0x0000},   {0x0000FF, 0xF800},  // pure red
      {0xFF0000, 0x001F},                                                          // pure blue
      {rgb(0, 255, 0), 0x07E0},     {rgb(250, 2, 3), 0xF800},                      // near red: same pixel as red
      {rgb(3, 3, 250), 0x001F},     {rgb(7, 3, 7), 0x0000},   {rgb(8, 4, 8), 0x0821},
      {rgb(200, 200, 200), 0xCE59}, {rgb(247, 0, 0), 0xF000},
  };
  for (const Case& c : cases) EXPECT_EQ(colorRefTo565(c.colour), c.pixel) << "colour " << hex(c.colour);
}

TEST(ColourConversion, ExpandingAndConvertingBackGivesEveryPixelBack) {
  EXPECT_EQ(colorRefFrom565(0xFFFF), rgb(255, 255, 255));
  EXPECT_EQ(colorRefFrom565(0x0000), rgb(0, 0, 0));
  EXPECT_EQ(colorRefFrom565(0xF800), rgb(255, 0, 0));
  for (unsigned p = 0; p <= 0xFFFF; ++p) {
    const auto pixel = static_cast<std::uint16_t>(p);
    ASSERT_EQ(colorRefTo565(colorRefFrom565(pixel)), pixel) << hex(p);
  }
}

// A destination of 8 x 6 filled with one value and a 4 x 4 source whose every pixel differs.
class BlitTest : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kBackground = 0x1111;
  Surface dst{8, 6};
  Surface src{4, 4};

  void SetUp() override {
    dst.fill(kBackground);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) src.row(y)[x] = static_cast<std::uint16_t>(0x8000 + y * 16 + x);
  }

  // True when dst holds the background everywhere except the w x h block at (x, y), which holds
  // the source from (sx, sy).
  ::testing::AssertionResult holds(int x, int y, int sx, int sy, int w, int h) const {
    for (int dy = 0; dy < dst.height(); ++dy)
      for (int dx = 0; dx < dst.width(); ++dx) {
        const bool inside = dx >= x && dx < x + w && dy >= y && dy < y + h;
        const std::uint16_t want = inside ? src.row(sy + dy - y)[sx + dx - x] : kBackground;
        if (dst.row(dy)[dx] != want)
          return ::testing::AssertionFailure()
                 << "pixel (" << dx << ", " << dy << ") is " << hex(dst.row(dy)[dx]) << ", want " << hex(want);
      }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(BlitTest, DrawsOnlyWhenBothRectanglesLieWhollyInside) {
  struct Case {
    const char* name;
    int x, y;
    Rect rect;
    BlitResult result;
  } cases[] = {
      {"inside", 1, 1, {1, 1, 3, 4}, BlitResult::Ok},
      {"whole source at the top-left corner", 0, 0, {0, 0, 4, 4}, BlitResult::Ok},
      {"whole source at the bottom-right corner", 4, 2, {0, 0, 4, 4}, BlitResult::Ok},
      {"one pixel past the right edge", 5, 0, {0, 0, 4, 4}, BlitResult::InvalidRect},
      {"one pixel past the bottom edge", 0, 3, {0, 0, 4, 4}, BlitResult::InvalidRect},
      {"left of the destination", -1, 0, {0, 0, 2, 2}, BlitResult::InvalidRect},
      {"above the destination", 0, -1, {0, 0, 2, 2}, BlitResult::InvalidRect},
      {"source right past the source", 0, 0, {2, 0, 5, 2}, BlitResult::InvalidRect},
      {"source bottom past the source", 0, 0, {0, 2, 2, 5}, BlitResult::InvalidRect},
      {"source left before the source", 0, 0, {-1, 0, 2, 2}, BlitResult::InvalidRect},
      {"source top before the source", 0, 0, {0, -1, 2, 2}, BlitResult::InvalidRect},
      {"inverted width", 0, 0, {3, 0, 1, 2}, BlitResult::InvalidRect},
      {"inverted height", 0, 0, {0, 3, 2, 1}, BlitResult::InvalidRect},
      {"position that wraps in 32 bits", INT_MAX - 1, 0, {0, 0, 4, 4}, BlitResult::InvalidRect},
      {"width that wraps in 32 bits", 0, 0, {INT_MIN, 0, INT_MAX, 1}, BlitResult::InvalidRect},
      {"empty width inside", 2, 2, {1, 0, 1, 4}, BlitResult::Ok},
      {"empty height inside", 2, 2, {0, 3, 4, 3}, BlitResult::Ok},
      {"empty rectangle outside", 9, 0, {0, 0, 0, 4}, BlitResult::InvalidRect},
  };
  for (const Case& c : cases) {
    SetUp();
    for (bool keyed : {false, true}) {
      EXPECT_EQ(blitFast(dst, c.x, c.y, src, c.rect, keyed), c.result) << c.name;
      if (c.result == BlitResult::Ok)
        EXPECT_TRUE(holds(c.x, c.y, c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top))
            << c.name;
      else
        EXPECT_TRUE(holds(0, 0, 0, 0, 0, 0)) << c.name << ": a failed blit drew";
    }
  }
}

TEST_F(BlitTest, KeyedBlitShowsTheDestinationWhereTheSourceHasItsKey) {
  const std::uint16_t key = src.row(1)[2];
  src.row(3)[0] = key;
  src.setColorKey(key);

  ASSERT_EQ(blitFast(dst, 2, 1, src, {0, 0, 4, 4}, true), BlitResult::Ok);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool transparent = (x == 2 && y == 1) || (x == 0 && y == 3);
      EXPECT_EQ(dst.row(1 + y)[2 + x], transparent ? kBackground : src.row(y)[x]) << x << ", " << y;
    }

  // The opaque blit copies the key colour like any other; so does a keyed blit without a key.
  SetUp();
  src.row(3)[0] = key;
  src.setColorKey(key);
  ASSERT_EQ(blitFast(dst, 2, 1, src, {0, 0, 4, 4}, false), BlitResult::Ok);
  EXPECT_TRUE(holds(2, 1, 0, 0, 4, 4));
  src.clearColorKey();
  dst.fill(kBackground);
  ASSERT_EQ(blitFast(dst, 2, 1, src, {0, 0, 4, 4}, true), BlitResult::Ok);
  EXPECT_TRUE(holds(2, 1, 0, 0, 4, 4));
}

TEST_F(BlitTest, OverlappingBlitWithinOneSurfaceCopiesTheOriginalPixels) {
  Surface before = dst;
  for (int y = 0; y < dst.height(); ++y)
    for (int x = 0; x < dst.width(); ++x) before.row(y)[x] = dst.row(y)[x] = static_cast<std::uint16_t>(y * 8 + x);
  for (auto [dx, dy] : {std::pair{1, 1}, std::pair{-1, -1}, std::pair{2, 0}, std::pair{0, -2}}) {
    Surface s = before;
    ASSERT_EQ(blitFast(s, 2 + dx, 2 + dy, s, {2, 2, 6, 5}, false), BlitResult::Ok);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(s.row(2 + dy + y)[2 + dx + x], before.row(2 + y)[2 + x]) << "shift " << dx << ", " << dy;
  }
}

TEST_F(BlitTest, LostSurfacesRefuseEverythingUntilRestored) {
  for (Surface* lost : {&dst, &src}) {
    SetUp();
    lost->markLost();
    EXPECT_EQ(blitFast(dst, 0, 0, src, {0, 0, 4, 4}, false), BlitResult::SurfaceLost);
    EXPECT_EQ(blitFast(dst, 0, 0, src, {0, 0, 4, 4}, true), BlitResult::SurfaceLost);
    EXPECT_TRUE(holds(0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(lost->lock());
    EXPECT_FALSE(lost->readRawPixel(0, 0).has_value());
    EXPECT_FALSE(lost->setPixel(0, 0, 0));
    EXPECT_EQ(lost->getPixel(0, 0), kInvalidColor);
    EXPECT_FALSE(lost->fill(0));
    lost->restore();
    EXPECT_EQ(blitFast(dst, 0, 0, src, {0, 0, 4, 4}, false), BlitResult::Ok);
    EXPECT_TRUE(holds(0, 0, 0, 0, 4, 4));
  }
}

TEST(SurfacePixels, OutsidePixelsAreRefusedAndFillsClip) {
  Surface s(3, 2);
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{3, 0}, std::pair{0, 2}}) {
    EXPECT_FALSE(s.setPixel(x, y, 0xFFFFFF));
    EXPECT_EQ(s.getPixel(x, y), kInvalidColor);
    EXPECT_FALSE(s.readRawPixel(x, y).has_value());
  }
  EXPECT_TRUE(s.fillRect({-5, 1, 2, 99}, 0xABCD));
  const std::uint16_t want[2][3] = {{0, 0, 0}, {0xABCD, 0xABCD, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(s.row(y)[x], want[y][x]) << x << ", " << y;
  EXPECT_FALSE(Surface(0, 5).lock());
}

// What the game does to turn a colour into a key: write it at (0, 0) through the device
// context, read the raw pixel back through a lock, put the old pixel back.
std::uint32_t matchSurfaceColor(Surface& s, ColorRef colour) {
  const ColorRef old = s.getPixel(0, 0);
  const bool haveDc = old != kInvalidColor;
  if (haveDc) s.setPixel(0, 0, colour);
  const std::optional<std::uint16_t> raw = s.readRawPixel(0, 0);
  if (haveDc) s.setPixel(0, 0, old);
  return raw ? *raw : 0xFFFFFFFFu;
}

TEST(ColourKey, MatchingAColourLeavesThePixelAtTheOriginAsItWas) {
  Surface s(2, 2);
  for (unsigned p = 0; p <= 0xFFFF; ++p) {
    s.row(0)[0] = static_cast<std::uint16_t>(p);
    ASSERT_EQ(matchSurfaceColor(s, 0x0000FF), 0xF800u);
    ASSERT_EQ(s.row(0)[0], p) << hex(p);
  }
  s.markLost();
  EXPECT_EQ(matchSurfaceColor(s, 0x0000FF), 0xFFFFFFFFu);
}

TEST(ColourKey, NearKeyColoursAreTransparentToo) {
  struct Case {
    const char* name;
    ColorRef key;
    ColorRef transparent[3];
    ColorRef visible;
  } cases[] = {
      {"red", 0x0000FF, {0x0000FF, rgb(250, 2, 3), rgb(252, 3, 7)}, rgb(247, 0, 0)},
      {"blue", 0xFF0000, {0xFF0000, rgb(3, 3, 250), rgb(7, 1, 255)}, rgb(0, 4, 255)},
      {"white", 0xFFFFFF, {0xFFFFFF, rgb(250, 254, 249), rgb(255, 252, 255)}, rgb(255, 251, 255)},
      {"black", 0x000000, {0x000000, rgb(7, 3, 7), rgb(1, 1, 1)}, rgb(8, 0, 0)},
  };
  for (const Case& c : cases) {
    Surface tile(4, 1);
    for (int x = 0; x < 3; ++x) tile.setPixel(x, 0, c.transparent[x]);
    tile.setPixel(3, 0, c.visible);
    const std::uint32_t key = matchSurfaceColor(tile, c.key);
    ASSERT_NE(key, 0xFFFFFFFFu) << c.name;
    tile.setColorKey(static_cast<std::uint16_t>(key));

    Surface screen(4, 1);
    screen.fill(0x07E0);
    ASSERT_EQ(blitFast(screen, 0, 0, tile, {0, 0, 4, 1}, true), BlitResult::Ok);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(screen.row(0)[x], 0x07E0) << c.name << " pixel " << x;
    EXPECT_EQ(screen.row(0)[3], colorRefTo565(c.visible)) << c.name;
  }
}

// Row signatures. Two frames are drawn the way the game draws them: a background blitted over
// the whole surface, then sprites, fills and pixels. Drawing the same frame again must give the
// same signatures (else nothing is ever skipped); wherever two frames' pixels differ in a row,
// its signatures must differ (else a changed row is never shown).
struct Frame {
  std::vector<std::uint32_t> operations;  // seeds of the drawing calls after the background
};

void drawFrame(Surface& target, const Surface& background, const Surface& sprites, const Frame& frame) {
  blitFast(target, 0, 0, background, {0, 0, background.width(), background.height()}, false);
  for (const std::uint32_t op : frame.operations) {
    const int x = static_cast<int>(op % 40), y = static_cast<int>(op / 40 % 30);
    const int w = 1 + static_cast<int>(op / 1200 % 8), h = 1 + static_cast<int>(op / 9600 % 6);
    switch (op / 57600 % 4) {
      case 0: blitFast(target, std::min(x, 40 - w), std::min(y, 30 - h), sprites, {0, h, w, 2 * h}, true); break;
      case 1: blitFast(target, std::min(x, 40 - w), std::min(y, 30 - h), sprites, {w, 0, 2 * w, h}, false); break;
      case 2: target.fillRect({x, y, x + w, y + h}, static_cast<std::uint16_t>(op >> 8)); break;
      default: target.setPixel(x, y, op & 0xFFFFFF); break;
    }
  }
}

TEST(RowSignatures, SameDrawingGivesTheSameSignaturesAndChangedPixelsChangeThem) {
  Surface background(40, 30), sprites(16, 16);
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) background.setPixel(x, y, next() >> 8);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) sprites.setPixel(x, y, (next() >> 12) % 3 == 0 ? 0 : next() >> 8);
  sprites.setColorKey(0);

  for (int round = 0; round < 300; ++round) {
    Frame a, b;
    for (int i = 0; i < 6; ++i) a.operations.push_back(next() % 230400);
    b = a;
    b.operations[next() % b.operations.size()] = next() % 230400;  // one call differs, or does not
    if (round % 3 == 0) b.operations.push_back(next() % 230400);

    Surface first(40, 30), again(40, 30), other(40, 30);
    drawFrame(first, background, sprites, b);  // what was there before does not matter
    drawFrame(first, background, sprites, a);
    drawFrame(again, background, sprites, a);
    drawFrame(other, background, sprites, b);
    for (int y = 0; y < 30; ++y) {
      EXPECT_EQ(first.rowSignatures()[y], again.rowSignatures()[y]) << "round " << round << " row " << y;
      const bool samePixels = std::equal(first.row(y), first.row(y) + 40, other.row(y));
      if (!samePixels) {
        EXPECT_NE(first.rowSignatures()[y], other.rowSignatures()[y]) << "round " << round << " row " << y;
      }
    }
  }
}

TEST(RowSignatures, ChangedSourcesKeysAndLocksAreNews) {
  Surface background(8, 4), sprite(2, 2), target(8, 4);
  sprite.fill(0x1234);
  auto frame = [&] {
    blitFast(target, 0, 0, background, {0, 0, 8, 4}, false);
    blitFast(target, 3, 1, sprite, {0, 0, 2, 2}, true);
    return std::vector<std::uint64_t>(target.rowSignatures(), target.rowSignatures() + 4);
  };
  const std::vector<std::uint64_t> before = frame();
  EXPECT_EQ(frame(), before);

  sprite.setPixel(0, 1, rgb(1, 2, 3));  // the sprite's second row changed: so did the target's row 2
  std::vector<std::uint64_t> now = frame();
  EXPECT_EQ(now[0], before[0]);
  EXPECT_EQ(now[1], before[1]);
  EXPECT_NE(now[2], before[2]);

  sprite.setColorKey(0x1234);  // the key now hides the sprite: rows 1 and 2 show other pixels
  const std::vector<std::uint64_t> keyed = frame();
  EXPECT_NE(keyed[1], now[1]);

  background.lock();  // whatever a lock's holder writes is unknown
  now = frame();
  for (int y = 0; y < 4; ++y) EXPECT_NE(now[y], keyed[y]) << "row " << y;
}

// A picture whose pixels differ from their neighbours, as a photograph's do, with a key colour
// here and there.
Surface photograph(int width, int height) {
  Surface picture(width, height);
  std::uint32_t seed = 99;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      picture.row(y)[x] = (seed >> 20) % 7 == 0 ? 0 : static_cast<std::uint16_t>((x * 37 + y * 11) ^ (seed >> 16));
    }
  picture.setColorKey(0);
  return picture;
}

bool samePixels(const Surface& a, const Surface& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (!std::equal(a.row(y), a.row(y) + a.width(), b.row(y))) return false;
  return true;
}

// Whatever uses a packed picture first finds the picture it held, and leaves it as a picture
// that was never packed would be: read, locked, drawn from (keyed or not), drawn on, copied.
TEST(PackedPicture, ComesBackExactlyWhateverUsesItFirst) {
  using Use = std::function<void(Surface & picture, Surface & target)>;
  const std::pair<const char*, Use> uses[] = {
      {"its rows read", [](Surface& p, Surface& t) { t.row(3)[0] = p.row(17)[5]; }},
      {"locked", [](Surface& p, Surface& t) { t.row(0)[0] = p.lock().pixels[p.width() + 1]; }},
      {"a pixel read", [](Surface& p, Surface& t) { t.setPixel(1, 1, p.getPixel(7, 9)); }},
      {"a raw pixel read", [](Surface& p, Surface& t) { t.row(2)[2] = p.readRawPixel(60, 40).value_or(1); }},
      {"drawn from",
       [](Surface& p, Surface& t) {
         blitFast(t, 5, 5, p, {3, 4, 83, 54}, false);
       }},
      {"drawn from with its key",
       [](Surface& p, Surface& t) {
         blitFast(t, 0, 0, p, {0, 0, 100, 80}, true);
       }},
      {"drawn on",
       [](Surface& p, Surface& t) {
         blitFast(p, 10, 10, t, {0, 0, 20, 20}, false);
       }},
      {"a pixel set", [](Surface& p, Surface& /*t*/) { p.setPixel(4, 4, rgb(9, 9, 9)); }},
      {"filled in part",
       [](Surface& p, Surface& /*t*/) {
         p.fillRect({0, 30, 50, 35}, 0x7777);
       }},
      {"copied",
       [](Surface& p, Surface& t) {
         blitFast(t, 0, 0, Surface(p), {0, 0, 100, 80}, false);
       }},
      {"moved",
       [](Surface& p, Surface& t) {
         Surface moved(std::move(p));
         blitFast(t, 0, 0, moved, {0, 0, 100, 80}, false);
         p = std::move(moved);
       }},
  };
  for (const auto& [what, use] : uses) {
    SCOPED_TRACE(what);
    // Large enough for pages of its own (page_memory.h), as the game's full-screen pictures.
    Surface packed = photograph(400, 200), plain = photograph(400, 200);
    Surface packedTarget(100, 80), plainTarget(100, 80);
    packedTarget.fill(0x4321);
    plainTarget.fill(0x4321);
    const std::vector<std::uint64_t> signatures(plain.rowSignatures(), plain.rowSignatures() + plain.height());
    ASSERT_TRUE(packed.pack());
    EXPECT_TRUE(packed.isPacked());
    EXPECT_FALSE(packed.pack());  // packed already
    EXPECT_EQ(std::vector<std::uint64_t>(packed.rowSignatures(), packed.rowSignatures() + packed.height()), signatures);
    use(packed, packedTarget);
    use(plain, plainTarget);
    EXPECT_TRUE(samePixels(packedTarget, plainTarget));
    EXPECT_TRUE(samePixels(packed, plain));
    EXPECT_EQ(packed.colorKey(), plain.colorKey());
  }
}

// Packing waits for what was asked of the picture and of the surfaces drawing from it: the calls
// recorded before it are carried out with the pixels as they stood.
TEST(PackedPicture, CallsRecordedBeforeThePackingDrawWhatWasThere) {
  Surface picture = photograph(40, 30), reference = photograph(40, 30);
  Surface reader(40, 30), referenceReader(40, 30);
  picture.fillRect({0, 0, 10, 10}, 0x5555);
  reference.fillRect({0, 0, 10, 10}, 0x5555);
  blitFast(reader, 0, 0, picture, {0, 0, 40, 30}, false);
  blitFast(referenceReader, 0, 0, reference, {0, 0, 40, 30}, false);
  ASSERT_TRUE(picture.pack());
  EXPECT_TRUE(picture.isPacked());  // the reader's call was carried out without unpacking it again
  EXPECT_TRUE(samePixels(reader, referenceReader));
  EXPECT_TRUE(samePixels(picture, reference));
}

TEST(PackedPicture, AnEmptySurfaceHasNothingToPack) {
  Surface empty(0, 5);
  EXPECT_FALSE(empty.pack());
  EXPECT_FALSE(empty.isPacked());
}

}  // namespace
}  // namespace platform
