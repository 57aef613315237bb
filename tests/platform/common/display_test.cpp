// The display itself: unclipped blits that fail whole, colour keys found by writing and
// reading back, flips, drawing straight onto the screen, the loss of display memory, and the
// pictures kept packed between their uses.
#include <algorithm>
#include <cstddef>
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

// A large picture in system memory (the loading screen's, the farewell picture) is packed from
// the first flip of a frame that did not use it, and shows exactly as it was when it is drawn
// again; small ones, those in video memory and the flip chain stay as they are.
TEST_F(DisplayTest, PicturesInSystemMemoryRestPackedBetweenTheirUses) {
  DisplaySurface* title = platform::createSurface(800, 600, SurfaceMemory::System);
  DisplaySurface* bar = platform::createSurface(278, 13, SurfaceMemory::System);
  DisplaySurface* background = platform::createSurface(800, 600, SurfaceMemory::PreferVideo);
  ASSERT_TRUE(title && bar && background);
  std::vector<Pixel> picture(800 * 600);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<Pixel>(i * 2654435761u >> 13);
  const platform::LockedPixels pixels = platform::lockSurface(title);
  ASSERT_TRUE(pixels);
  for (int y = 0; y < 600; ++y)
    std::copy_n(picture.begin() + y * 800, 800, pixels.pixels + static_cast<std::ptrdiff_t>(y) * pixels.pitch);
  platform::unlockSurface(title);
  auto packed = [](DisplaySurface* surface) { return platform::surfacePicture(surface)->isPacked(); };

  ASSERT_EQ(platform::flipPrimary(), DisplayResult::Ok);
  EXPECT_FALSE(packed(title));  // written in the frame that just ended
  ASSERT_EQ(platform::flipPrimary(), DisplayResult::Ok);
  EXPECT_TRUE(packed(title));
  EXPECT_FALSE(packed(bar));
  EXPECT_FALSE(packed(background));
  EXPECT_FALSE(packed(platform::primarySurface()));
  EXPECT_FALSE(packed(platform::backBuffer()));

  // Drawn again: the screen shows the picture to the pixel, and it rests packed again after.
  for (int frame = 0; frame < 2; ++frame) {
    platform::bltFast(platform::backBuffer(), 0, 0, title, {0, 0, 800, 600}, false);
    ASSERT_EQ(platform::flipPrimary(), DisplayResult::Ok);
    EXPECT_FALSE(packed(title));
    for (int y = 0; y < 600; ++y)
      ASSERT_TRUE(
          std::equal(picture.begin() + y * 800, picture.begin() + (y + 1) * 800, headless::shownPicture().row(y)))
          << "row " << y << " of frame " << frame;
  }
  ASSERT_EQ(platform::flipPrimary(), DisplayResult::Ok);
  EXPECT_TRUE(packed(title));
  for (DisplaySurface* surface : {title, bar, background}) platform::releaseSurface(surface);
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
