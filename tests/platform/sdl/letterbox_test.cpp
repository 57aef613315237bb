// Placing the 800 x 600 picture in windows of any size, and finding the game pixel under the
// pointer again.
#include "platform/sdl/letterbox.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/common/surface.h"

namespace {

using sdl::PictureRect;

struct RectCase {
  int outW, outH;
  PictureRect expected;
};

TEST(SdlLetterbox, PictureRect) {
  const RectCase cases[] = {
      {800, 600, {0, 0, 800, 600}},     // the game's own size
      {1024, 768, {0, 0, 1024, 768}},   // 4:3, scaled whole
      {1280, 720, {160, 0, 960, 720}},  // 16:9: bars left and right
      {1920, 1080, {240, 0, 1440, 1080}},
      {1280, 1024, {0, 32, 1280, 960}},  // 5:4: bars above and below
      {640, 480, {0, 0, 640, 480}},      // smaller than the game
      {801, 600, {0, 0, 800, 600}},      // an odd pixel goes to the right bar
      {1366, 768, {171, 0, 1024, 768}},
      {1, 1, {0, 0, 1, 1}},
      {0, 0, {0, 0, 0, 0}},  // a minimised window
      {-5, 600, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const PictureRect r = sdl::pictureRect(c.outW, c.outH);
    EXPECT_EQ(r.x, c.expected.x) << c.outW << "x" << c.outH;
    EXPECT_EQ(r.y, c.expected.y) << c.outW << "x" << c.outH;
    EXPECT_EQ(r.w, c.expected.w) << c.outW << "x" << c.outH;
    EXPECT_EQ(r.h, c.expected.h) << c.outW << "x" << c.outH;
  }
}

struct PointCase {
  const char* what;
  int x, y, winW, winH, outW, outH;
  int gameX, gameY;
};

TEST(SdlLetterbox, WindowToGame) {
  const PointCase cases[] = {
      {"top left at 1:1", 0, 0, 800, 600, 800, 600, 0, 0},
      {"bottom right at 1:1", 799, 599, 800, 600, 800, 600, 799, 599},
      {"centre of 16:9", 640, 360, 1280, 720, 1280, 720, 400, 300},
      {"picture's first pixel", 160, 0, 1280, 720, 1280, 720, 0, 0},
      {"picture's last pixel", 1119, 719, 1280, 720, 1280, 720, 799, 599},
      {"left bar clamps to the left edge", 20, 300, 1280, 720, 1280, 720, 0, 250},
      {"right bar clamps to the right edge", 1270, 300, 1280, 720, 1280, 720, 799, 250},
      {"top bar of 5:4", 640, 5, 1280, 1024, 1280, 1024, 400, 0},
      {"bottom bar of 5:4", 640, 1020, 1280, 1024, 1280, 1024, 400, 599},
      {"outside the window", -50, 9000, 800, 600, 800, 600, 0, 599},
      {"high-density screen", 320, 180, 640, 360, 1280, 720, 400, 300},
      {"minimised window", 10, 10, 0, 0, 0, 0, 0, 0},
      {"window without pixels", 10, 10, 800, 600, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const sdl::GamePoint p = sdl::toGame(c.x, c.y, c.winW, c.winH, c.outW, c.outH);
    EXPECT_EQ(p.x, c.gameX) << c.what;
    EXPECT_EQ(p.y, c.gameY) << c.what;
  }
}

// Source rows [a, b) land on output rows [firstOutputIndex(a), firstOutputIndex(b)), with no
// row lost or shown twice, when scaling up or down.
TEST(SdlLetterbox, OutputRowsOfSourceRows) {
  for (int outSize : {1, 299, 480, 599, 600, 601, 720, 960, 1080, 2160}) {
    EXPECT_EQ(sdl::firstOutputIndex(0, outSize, 600), 0);
    EXPECT_EQ(sdl::firstOutputIndex(600, outSize, 600), outSize) << outSize;
    for (int s = 0; s < 600; ++s) {
      const int first = sdl::firstOutputIndex(s, outSize, 600);
      const int end = sdl::firstOutputIndex(s + 1, outSize, 600);
      for (int y = first; y < end; ++y) ASSERT_EQ(sdl::sourceIndex(y, outSize, 600), s) << outSize << " row " << y;
    }
  }
}

// The pixel the game means under the pointer is the pixel the picture shows there: a picture
// whose pixels name their own column (or row) is scaled, and at every window position the
// colour shown names the column (row) toGame gives. The bars stay as they were.
TEST(SdlLetterbox, PointerAndPictureAgree) {
  std::vector<uint16_t> columns(800 * 600), rows(800 * 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      columns[y * 800 + x] = static_cast<uint16_t>(x);
      rows[y * 800 + x] = static_cast<uint16_t>(y);
    }
  const uint32_t bar = 0x12345678;
  const int sizes[][2] = {{800, 600}, {1280, 720}, {1920, 1080}, {1280, 1024}, {640, 480}, {1366, 768}, {1000, 600}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    const PictureRect r = sdl::pictureRect(w, h);
    std::vector<uint32_t> byColumn(static_cast<size_t>(w) * h, bar), byRow(static_cast<size_t>(w) * h, bar);
    sdl::scaleToXrgb8888(columns.data(), 800, byColumn.data(), w * 4, r);
    sdl::scaleToXrgb8888(rows.data(), 800, byRow.data(), w * 4, r);
    for (int y = 0; y < h; y += 7)
      for (int x = 0; x < w; x += 3) {
        const size_t i = static_cast<size_t>(y) * w + x;
        const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        if (!inside) {
          ASSERT_EQ(byColumn[i], bar) << w << "x" << h << " bar pixel " << x << "," << y;
          continue;
        }
        // Each channel's top bits are the 565 value again.
        auto raw = [](uint32_t p) {
          return static_cast<int>(((p >> 19) & 0x1F) << 11 | ((p >> 10) & 0x3F) << 5 | ((p >> 3) & 0x1F));
        };
        const sdl::GamePoint p = sdl::toGame(x, y, w, h, w, h);
        ASSERT_EQ(raw(byColumn[i]), p.x) << w << "x" << h << " at " << x << "," << y;
        ASSERT_EQ(raw(byRow[i]), p.y) << w << "x" << h << " at " << x << "," << y;
      }
  }
}

// Colours come out as the game's own 16-to-24-bit expansion gives them, every one of the 65536.
TEST(SdlLetterbox, ColoursMatchTheGamesExpansion) {
  std::vector<uint16_t> picture(800 * 600, 0);
  for (int v = 0; v < 65536; ++v) picture[v] = static_cast<uint16_t>(v);
  std::vector<uint32_t> out(800 * 600);
  sdl::scaleToXrgb8888(picture.data(), 800, out.data(), 800 * 4, sdl::pictureRect(800, 600));
  for (int v = 0; v < 65536; ++v) {
    const platform::ColorRef c = platform::colorRefFrom565(static_cast<uint16_t>(v));
    const uint32_t expected = 0xFF000000u | uint32_t{platform::redOf(c)} << 16 | uint32_t{platform::greenOf(c)} << 8 |
                              platform::blueOf(c);
    ASSERT_EQ(out[v], expected) << "565 value " << v;
  }
}

// A band of rows, or of rows and columns, changes only the output pixels that show it, and exactly
// as a whole frame would.
TEST(SdlLetterbox, BandOfRows) {
  std::vector<uint16_t> picture(800 * 600);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  struct Band {
    int top, bottom, left, right;
  };
  for (const Band b : {Band{100, 137, 0, 800}, Band{100, 137, 331, 367}, Band{0, 1, 799, 800}, Band{599, 600, 0, 1}})
    for (const auto& size : {std::pair{1280, 720}, std::pair{800, 600}, std::pair{640, 480}}) {
      const int w = size.first, h = size.second;
      const PictureRect r = sdl::pictureRect(w, h);
      std::vector<uint32_t> whole(static_cast<size_t>(w) * h, 0), band(static_cast<size_t>(w) * h, 0);
      sdl::scaleToXrgb8888(picture.data(), 800, whole.data(), w * 4, r);
      sdl::scaleToXrgb8888(picture.data(), 800, band.data(), w * 4, r, b.top, b.bottom, b.left, b.right);
      const int top = r.y + sdl::firstOutputIndex(b.top, r.h, 600);
      const int bottom = r.y + sdl::firstOutputIndex(b.bottom, r.h, 600);
      const int left = r.x + sdl::firstOutputIndex(b.left, r.w, 800);
      const int right = r.x + sdl::firstOutputIndex(b.right, r.w, 800);
      ASSERT_LT(top, bottom);
      ASSERT_LT(left, right);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const size_t i = static_cast<size_t>(y) * w + x;
          const bool inBand = y >= top && y < bottom && x >= left && x < right;
          ASSERT_EQ(band[i], inBand ? whole[i] : 0u) << w << "x" << h << " band " << b.top << "-" << b.bottom << " x "
                                                     << b.left << "-" << b.right << " at " << x << "," << y;
        }
    }
}

}  // namespace
