/*
 * Sets up the display and pictures that the drawing tests run on, and reads the result back pixel
 * by pixel. The window, surfaces and fonts are created once and shared, while each test starts
 * from reset program state, no loaded pictures and a back buffer filled with one known colour.
 * Pictures are either painted straight onto surfaces or written as BMP files for tests that load
 * them. Tests reach them through the program's own surface pointers, which are released and
 * cleared before and after each test.
 */
#include "render_fixture.h"

#include "asset_sizes.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <vector>

#include "audio/music.h"
#include "persist/highscores.h"
#include "platform/headless/headless.h"
#include "platform/window.h"
#include "render/fonts.h"
#include "render/panel.h"
#include "rules/game_state.h"
#include "rules/random.h"
#include "shell/keyboard.h"
#include "shell/main_loop.h"
#include "shell/menus.h"
#include "shell/program_state.h"

namespace rendertest {

namespace fs = std::filesystem;

namespace {

long ignoreMessages(const platform::Message&) { return 0; }

}  // namespace

// The flag is set before the first step, so a failed set-up is not tried again. A failing ASSERT
// only leaves this function, and its caller carries on.
void setUpDisplay() {
  static bool done = false;
  if (done) return;
  done = true;
  ASSERT_TRUE(platform::createWindow("Quorix", ignoreMessages));
  platform::showWindow();
  ASSERT_TRUE(platform::createDisplayObject());
  ASSERT_TRUE(platform::queryDisplayInterface());
  ASSERT_TRUE(platform::setCooperativeLevel());
  // The 16-bit depth matters to every test, since pixels are read back and compared as 16-bit
  // values.
  ASSERT_TRUE(platform::setDisplayMode(800, 600, 16));
  ASSERT_TRUE(platform::createPrimarySurface(1));
  ASSERT_TRUE(platform::attachBackBuffer());
  createFonts();
}

// A negative key means no colour key. The caller must store the surface where releaseAssets finds
// it, or release it itself.
DisplaySurface* makeSurface(int width, int height, const PixelAt& colour, int keyColour) {
  DisplaySurface* surface = platform::createSurface(width, height, SurfaceMemory::PreferVideo);
  EXPECT_NE(surface, nullptr);
  platform::DeviceContext context = platform::getDC(surface);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) context.setPixel(x, y, colour(x, y));
  // The context is given back before the key is set and the surface is used for copying.
  platform::releaseDC(context);
  if (keyColour >= 0) setSurfaceColorKey(surface, static_cast<platform::ColorRef>(keyColour));
  return surface;
}

DisplaySurface* solidSurface(int width, int height, platform::ColorRef colour) {
  return makeSurface(width, height, [colour](int, int) { return colour; });
}

void writeBmp(const fs::path& path, int width, int height, const PixelAt& colour) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const int rowBytes = (width * 3 + 3) & ~3;
  // The 54 bytes are the 14-byte file header and the 40-byte info header. The zero fill also
  // supplies the row padding and the header fields not set below.
  std::vector<uint8_t> file(54 + static_cast<size_t>(rowBytes) * height, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  put32(34, static_cast<uint32_t>(rowBytes * height));
  for (int y = 0; y < height; ++y) {
    // A positive height means the rows are stored bottom up, so y = 0 goes last in the file.
    uint8_t* row = file.data() + 54 + static_cast<size_t>(height - 1 - y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      const platform::ColorRef c = colour(x, y);
      // BMP stores each pixel as blue, green, red.
      row[3 * x] = platform::blueOf(c);
      row[3 * x + 1] = platform::greenOf(c);
      row[3 * x + 2] = platform::redOf(c);
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

Pixel backPixel(int x, int y) { return platform::surfacePicture(platform::backBuffer())->row(y)[x]; }

Pixel shownPixel(int x, int y) { return platform::surfacePicture(platform::primarySurface())->row(y)[x]; }

// Right and bottom are excluded, so {0, 0, 800, 600} is the whole screen.
int countBackPixels(platform::Rect rect, Pixel value) {
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) count += backPixel(x, y) == value;
  return count;
}

// The pointers are cleared as well, so that no test draws with a freed surface and a null check
// shows that a picture is still to be made.
void releaseAssets() {
  for (const AssetRow& row : assetTable) {
    platform::releaseSurface(*row.surface);
    *row.surface = nullptr;
  }
}

// Only blue depends on the variant, 60 for 0 and 100 for 1, so a picture reloaded from a second
// set of files can be told from the first.
platform::ColorRef assetColour(int row, int variant) {
  return platform::rgb(static_cast<uint8_t>(40 + 5 * row), static_cast<uint8_t>(90 + 3 * row),
                       static_cast<uint8_t>(60 + 40 * variant));
}

void writeAllAssetFiles(const fs::path& data, int variant) {
  for (int i = 0; i < assetRowCount; ++i) {
    const AssetRow& row = assetTable[i];
    // The name must be at least five characters long, or substr throws.
    const std::string file = std::string(row.file).substr(5);  // after "data\"
    const platform::ColorRef fill = assetColour(i, variant);
    const bool keyed = row.keyTime != KeyTime::None;
    const platform::ColorRef key = row.key;
    // A keyed picture has a single key pixel at (1, 1), with its fill colour everywhere else.
    // Sizes are matched to the table by index.
    writeBmp(data / file, assetSizes[i].width, assetSizes[i].height,
             [=](int x, int y) { return keyed && x == 1 && y == 1 ? key : fill; });
  }
}

void RenderTest::SetUp() {
  setUpDisplay();
  headless::activate(true);
  platform::restorePrimary();
  resetProgramState();
  setBlankHighScores();
  // A fixed seed gives each test the same random sequence, whatever ran before it.
  seedRandom(12345);
  // Old pictures go before the background is made, since releasing afterwards could free the new
  // one.
  releaseAssets();
  resursSurface = makeSurface(800, 600, [](int, int) { return platform::colorRefFrom565(backgroundPixel); });
  platform::bltFast(platform::backBuffer(), 0, 0, resursSurface, {0, 0, 800, 600}, false);
}

void RenderTest::TearDown() { releaseAssets(); }

}  // namespace rendertest
