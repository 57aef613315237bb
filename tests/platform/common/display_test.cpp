// The display itself: unclipped blits that fail whole, colour keys found by writing and
// reading back, flips, drawing straight onto the screen, the loss of display memory, and the
// pictures kept packed between their uses.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/screen.h"
#include "render/assets.h"
#include "render/frame.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using platform::DisplayResult;
using platform::Rect;

class DisplayTest : public RenderTest {};

TEST_F(DisplayTest, BlitThatDoesNotLieWhollyInsideDrawsNothing) {
  DisplaySurface* sprite = solidSurface(40, 40, platform::rgb(250, 250, 0));
  const Pixel yellow = rgb565(250, 250, 0);
  struct Case {
    const char* what;
    int x, y;
    Rect source;
    DisplayResult expected;
  };
  const Case cases[] = {
      {"inside", 100, 100, {0, 0, 40, 40}, DisplayResult::Ok},
      {"touching the right and bottom edges", 760, 560, {0, 0, 40, 40}, DisplayResult::Ok},
      {"one pixel past the right edge", 761, 100, {0, 0, 40, 40}, DisplayResult::Failed},
      {"one pixel past the bottom edge", 100, 561, {0, 0, 40, 40}, DisplayResult::Failed},
      {"left of the screen", -1, 100, {0, 0, 40, 40}, DisplayResult::Failed},
      {"above the screen", 100, -5, {0, 0, 40, 40}, DisplayResult::Failed},
      {"source wider than the sprite", 100, 100, {0, 0, 41, 40}, DisplayResult::Failed},
      {"source starting outside the sprite", 100, 100, {-1, 0, 39, 40}, DisplayResult::Failed},
      {"inverted source", 100, 100, {30, 0, 10, 40}, DisplayResult::Failed},
  };
  for (const Case& c : cases) {
    platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
    const DisplayResult result = platform::bltFast(platform::backBuffer(), c.x, c.y, sprite, c.source, true);
    EXPECT_EQ(result, c.expected) << c.what;
    const int drawn = countBackPixels({0, 0, 800, 600}, yellow);
    EXPECT_EQ(drawn, c.expected == DisplayResult::Ok ? 1600 : 0) << c.what;
  }
  EXPECT_EQ(platform::bltFast(platform::backBuffer(), 0, 0, nullptr, {0, 0, 1, 1}, false), DisplayResult::Failed);
}

TEST_F(DisplayTest, ColourKeyMatchIsTheStoredValueAndLeavesTheFirstPixelAlone) {
  // The first pixel is no key colour: matching writes the key there and must put it back.
  const platform::ColorRef first = platform::rgb(123, 45, 67);
  struct Case {
    platform::ColorRef key;
    Pixel expected;
  };
  const Case cases[] = {{keyWhite, 0xFFFF}, {keyBlack, 0x0000}, {keyRed, 0xF800}, {keyBlue, 0x001F}};
  for (const Case& c : cases) {
    DisplaySurface* surface = makeSurface(3, 2, [&](int x, int y) { return x == 0 && y == 0 ? first : c.key; });
    const Pixel before = platform::surfacePicture(surface)->row(0)[0];
    EXPECT_EQ(matchSurfaceColor(surface, c.key), c.expected) << std::hex << c.key;
    EXPECT_EQ(platform::surfacePicture(surface)->row(0)[0], before) << std::hex << c.key;
    platform::releaseSurface(surface);
  }
}

TEST_F(DisplayTest, FlipShowsTheBackBufferAndDrawingIntoThePrimaryShowsAtOnce) {
  DisplaySurface* red = solidSurface(800, 600, platform::rgb(255, 0, 0));
  platform::bltFast(platform::backBuffer(), 0, 0, red, {0, 0, 800, 600}, false);
  ASSERT_EQ(platform::flipPrimary(), DisplayResult::Ok);
  EXPECT_EQ(headless::shownPicture().row(300)[400], 0xF800);

  // The farewell picture goes onto the primary surface without a flip.
  thankSurface = solidSurface(800, 600, platform::rgb(0, 0, 255));
  const long long shownBefore = headless::shownPictureCount();
  showFarewellPicture();
  EXPECT_EQ(headless::shownPictureCount(), shownBefore + 1);
  EXPECT_EQ(headless::shownPicture().row(0)[0], 0x001F);
  EXPECT_EQ(headless::shownPicture().row(599)[799], 0x001F);
  platform::releaseSurface(red);
}

TEST_F(DisplayTest, LostSurfacesRefuseDrawingUntilRestoredInTheForeground) {
  DisplaySurface* video = solidSurface(10, 10, platform::rgb(1, 2, 3));
  DisplaySurface* system = platform::createSurface(10, 10, SurfaceMemory::System);

  headless::activate(false);
  EXPECT_TRUE(platform::isSurfaceLost(platform::primarySurface()));
  EXPECT_TRUE(platform::isSurfaceLost(platform::backBuffer()));
  EXPECT_TRUE(platform::isSurfaceLost(video));
  EXPECT_FALSE(platform::isSurfaceLost(system));  // system memory cannot be lost
  EXPECT_EQ(platform::bltFast(platform::backBuffer(), 0, 0, system, {0, 0, 10, 10}, false), DisplayResult::SurfaceLost);
  EXPECT_EQ(platform::bltFast(system, 0, 0, video, {0, 0, 10, 10}, false), DisplayResult::SurfaceLost);
  EXPECT_FALSE(platform::getDC(platform::backBuffer()));
  EXPECT_FALSE(platform::lockSurface(video));
  EXPECT_EQ(matchSurfaceColor(video, keyRed), 0xFFFFFFFFu);
  EXPECT_EQ(platform::flipPrimary(), DisplayResult::SurfaceLost);
  EXPECT_EQ(platform::restorePrimary(), DisplayResult::Failed);
  EXPECT_EQ(platform::restoreSurface(video), DisplayResult::Failed);

  headless::activate(true);
  EXPECT_EQ(platform::restorePrimary(), DisplayResult::Ok);
  EXPECT_EQ(platform::restoreSurface(video), DisplayResult::Ok);
  EXPECT_FALSE(platform::isSurfaceLost(video));
  EXPECT_EQ(platform::surfacePicture(video)->row(0)[0], 0);  // contents come back blank
  EXPECT_EQ(platform::flipPrimary(), DisplayResult::Ok);
  platform::releaseSurface(video);
  platform::releaseSurface(system);
}

// A picture in system memory (the loading screen's, the farewell picture) rests packed from the
// first flip of a frame that did not use it, one in video memory (the menu's, while the game is
// played) once it has gone unused for three seconds of frames; either shows exactly as it was when
// it is drawn again. The flip chain is never packed.
TEST_F(DisplayTest, PicturesRestPackedWhileTheyAreNotDrawn) {
  DisplaySurface* title = platform::createSurface(800, 600, SurfaceMemory::System);
  DisplaySurface* bar = platform::createSurface(278, 13, SurfaceMemory::System);
  DisplaySurface* item = platform::createSurface(190, 108, SurfaceMemory::PreferVideo);
  ASSERT_TRUE(title && bar && item);
  auto paint = [](DisplaySurface* surface, std::uint32_t seed) {
    const platform::LockedPixels pixels = platform::lockSurface(surface);
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x)
        pixels.pixels[static_cast<std::ptrdiff_t>(y) * pixels.pitch + x] = static_cast<Pixel>(
            (seed + static_cast<std::uint32_t>(y * 800 + x)) * 2654435761u >> 13);
    platform::unlockSurface(surface);
  };
  auto copy = [](DisplaySurface* surface) {
    const platform::Surface& picture = *platform::surfacePicture(surface);
    std::vector<Pixel> pixels;
    for (int y = 0; y < picture.height(); ++y)
      pixels.insert(pixels.end(), picture.row(y), picture.row(y) + picture.width());
    return pixels;
  };
  auto packed = [](DisplaySurface* surface) { return platform::surfacePicture(surface)->isPacked(); };
  paint(title, 1);
  paint(bar, 2);
  paint(item, 3);
  const std::vector<Pixel> titlePixels = copy(title), barPixels = copy(bar), itemPixels = copy(item);

  ASSERT_EQ(platform::flipPrimary(), DisplayResult::Ok);
  EXPECT_FALSE(packed(title));  // written in the frame that just ended
  EXPECT_FALSE(packed(bar));
  for (int unused = 1; unused <= 180; ++unused) {
    ASSERT_EQ(platform::flipPrimary(), DisplayResult::Ok);
    EXPECT_TRUE(packed(title));
    EXPECT_TRUE(packed(bar));
    ASSERT_EQ(packed(item), unused == 180) << "after " << unused << " frames without it";
  }
  EXPECT_TRUE(packed(item));
  EXPECT_FALSE(packed(platform::primarySurface()));
  EXPECT_FALSE(packed(platform::backBuffer()));

  // Drawn again: the screen shows the pictures to the pixel, and they rest packed again after.
  for (int frame = 0; frame < 2; ++frame) {
    platform::bltFast(platform::backBuffer(), 0, 0, title, {0, 0, 800, 600}, false);
    platform::bltFast(platform::backBuffer(), 300, 200, item, {0, 0, 190, 108}, false);
    ASSERT_EQ(platform::flipPrimary(), DisplayResult::Ok);
    EXPECT_FALSE(packed(title));
    EXPECT_FALSE(packed(item));
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        const bool onItem = x >= 300 && x < 490 && y >= 200 && y < 308;
        const Pixel want = onItem ? itemPixels[(y - 200) * 190 + x - 300] : titlePixels[y * 800 + x];
        ASSERT_EQ(headless::shownPicture().row(y)[x], want) << "(" << x << ", " << y << ") of frame " << frame;
      }
  }
  ASSERT_EQ(platform::flipPrimary(), DisplayResult::Ok);
  EXPECT_TRUE(packed(title));
  EXPECT_EQ(copy(bar), barPixels);
  for (DisplaySurface* surface : {title, bar, item}) platform::releaseSurface(surface);
}

TEST_F(DisplayTest, KeyOutsideThePixelFormatMatchesNothing) {
  DisplaySurface* white = solidSurface(4, 4, keyWhite);
  ASSERT_EQ(platform::setSourceColorKey(white, 0xFFFFFFFFu), DisplayResult::Ok);
  platform::bltFast(platform::backBuffer(), 10, 10, white, {0, 0, 4, 4}, true);
  EXPECT_EQ(countBackPixels({10, 10, 14, 14}, 0xFFFF), 16);
  platform::releaseSurface(white);
}

}  // namespace
}  // namespace rendertest
