// Loading the pictures: colour keys as the 16-bit display sees them, the loading bar, files
// that cannot be read, and the reload of every picture after the display was lost.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/common/screen.h"
#include "platform/headless/headless.h"
#include "platform/headless/screen.h"
#include "render/assets.h"
#include "render/fonts.h"
#include "render/frame.h"
#include "render/loading.h"
#include "render/menu_draw.h"
#include "render_fixture.h"
#include "rules/game_state.h"
#include "shell/keyboard.h"
#include "shell/menus.h"

namespace rendertest {
namespace {

namespace fs = std::filesystem;
using platform::ColorRef;

class AssetsTest : public RenderTest {};

// Counts the lines that contain the part, not its occurrences: a line holding it twice adds one.
int countLines(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.find(part) != std::string::npos;
  return count;
}

// Reads the stored 16-bit value, so expected colours have to be converted to that format before
// comparing.
Pixel surfacePixel(const DisplaySurface* surface, int x, int y) { return platform::surfacePicture(surface)->row(y)[x]; }

TEST_F(AssetsTest, KeyColourAndItsNearColoursAreTransparentAndTheFirstPixelStays) {
  TempGameFolder folder;
  const ColorRef first = platform::rgb(90, 160, 30), other = platform::rgb(30, 60, 200);
  struct Case {
    const char* what;
    ColorRef key;
    ColorRef nearKey;  // a different colour that 16 bits store as the key
  };
  // The display keeps 5, 6 and 5 bits of red, green and blue. For (250, 253, 252) that gives 250/8
  // = 31, 253/4 = 63 and 252/8 = 31, the same as pure white; (7, 3, 7) becomes 0, 0, 0 like black.
  const Case cases[] = {
      {"white", keyWhite, platform::rgb(250, 253, 252)},
      {"black", keyBlack, platform::rgb(7, 3, 7)},
      {"red", keyRed, platform::rgb(250, 2, 3)},
      {"blue", keyBlue, platform::rgb(4, 3, 250)},
  };
  for (const Case& c : cases) {
    // Checks the table itself: if the two colours were stored differently, the near-colour test
    // below would mean nothing.
    ASSERT_EQ(platform::colorRefTo565(c.key), platform::colorRefTo565(c.nearKey)) << c.what;
    // The first pixel must not be a key colour, because finding the stored key writes to (0, 0)
    // for a moment and a failure to put it back would go unnoticed.
    const ColorRef row[4] = {first, c.key, c.nearKey, other};
    writeBmp(folder.data() / "key.bmp", 4, 1, [&](int x, int) { return row[x]; });
    DisplaySurface* surface = loadBitmapSurface("data\\key.bmp", 0, 0, SurfaceMemory::PreferVideo);
    ASSERT_NE(surface, nullptr) << c.what;
    setSurfaceColorKey(surface, c.key);
    EXPECT_EQ(platform::surfacePicture(surface)->colorKey(), platform::colorRefTo565(c.key)) << c.what;
    EXPECT_EQ(surfacePixel(surface, 0, 0), platform::colorRefTo565(first)) << c.what;

    // The last argument turns the key on. The four pixels land at x = 10 to 13, and the
    // transparent ones must leave the fixture's background showing.
    platform::bltFast(platform::backBuffer(), 10, 10, surface, {0, 0, 4, 1}, true);
    EXPECT_EQ(backPixel(10, 10), platform::colorRefTo565(first)) << c.what;
    EXPECT_EQ(backPixel(11, 10), backgroundPixel) << c.what << ": the key itself";
    EXPECT_EQ(backPixel(12, 10), backgroundPixel) << c.what << ": the near colour";
    EXPECT_EQ(backPixel(13, 10), platform::colorRefTo565(other)) << c.what;
    platform::releaseSurface(surface);
  }
}

TEST_F(AssetsTest, EveryKeyedPictureGetsItsKeyAndOthersNone) {
  TempGameFolder folder;
  writeAllAssetFiles(folder.data());
  loadLoadingScreen();
  loadAllAssets();
  for (int i = 0; i < assetRowCount; ++i) {
    const AssetRow& row = assetTable[i];
    // A row holds the address of a global surface pointer, hence the double indirection; a null
    // must stop the test before the picture is read.
    ASSERT_NE(*row.surface, nullptr) << row.file;
    const auto key = platform::surfacePicture(*row.surface)->colorKey();
    if (row.keyTime == KeyTime::None) {
      EXPECT_FALSE(key.has_value()) << row.file;
    } else {
      EXPECT_EQ(key, platform::colorRefTo565(row.key)) << row.file;
      // Matching the key wrote it at (0, 0) for a moment; the picture's own pixel is back.
      EXPECT_EQ(surfacePixel(*row.surface, 0, 0), platform::colorRefTo565(assetColour(i))) << row.file;
    }
  }
  // Written as literal values, pure red and pure blue in 16 bits, so these two checks do not
  // depend on the conversion function used in the loop.
  EXPECT_EQ(platform::surfacePicture(digits1Surface)->colorKey(), 0xF800);
  EXPECT_EQ(platform::surfacePicture(bombAnimSurface)->colorKey(), 0x001F);
}

TEST_F(AssetsTest, LoadingBarGrowsStepByStepToFullAtTheLastStep) {
  titlenewSurface = solidSurface(800, 600, platform::rgb(20, 20, 20));
  loadingSurface = solidSurface(278, 13, platform::rgb(240, 200, 40));
  const Pixel bar = rgb565(240, 200, 40), title = rgb565(20, 20, 20);
  // Worked out by hand to back up the formula below: 278/61 = 4.6, 556/61 = 9.1, 834/61 = 13.7 and
  // 1112/61 = 18.2, each rounded down.
  const int firstWidths[] = {4, 9, 13, 18};
  // The counter is global and drawing a step advances it, so it has to start from zero for the
  // widths to match the step numbers.
  loadingStepCount = 0;
  for (int step = 1; step <= loadingStepTotal; ++step) {
    drawLoadingStep();
    const platform::Surface& screen = headless::shownPicture();
    // Measures the bar on the shown picture from its left edge at x = 485. The limit of 300 is
    // wider than the full 278, so a bar that is too long is noticed, and keeps the scan within the
    // 800 columns.
    int width = 0;
    while (width < 300 && screen.row(552)[485 + width] == bar) ++width;
    EXPECT_EQ(width, step * 278 / 61) << "step " << step;
    if (step <= 4) {
      EXPECT_EQ(width, firstWidths[step - 1]) << "step " << step;
    }
    EXPECT_EQ(screen.row(552)[484], title);
    if (width > 0) {
      // The bar covers rows 552 to 564, so row 565 must show the title picture again.
      EXPECT_EQ(screen.row(564)[485], bar) << "the bar is 13 rows high";
      EXPECT_EQ(screen.row(565)[485], title);
    }
  }
  EXPECT_EQ(loadingBarWidth(61), 278);
  // Without a cap, step 62 would give 62 * 278 / 61 = 282, wider than the picture. The counter
  // does pass 61, since reloads go on counting.
  EXPECT_EQ(loadingBarWidth(62), 278);
  // Multiplying this step by 278 does not fit in 32 bits, so the width must be capped without
  // overflowing.
  EXPECT_EQ(loadingBarWidth(INT32_MAX), 278);

  // The version text needs the small font; where that could not be created, this check is left
  // out.
  if (fontSmall) {
    int versionPixels = 0;
    for (int y = 5; y < 25; ++y)
      for (int x = 745; x < 800; ++x) versionPixels += headless::shownPicture().row(y)[x] == rgb565(200, 200, 200);
    EXPECT_GT(versionPixels, 0) << "the version text in the top right corner";
  }
}

TEST_F(AssetsTest, UnreadablePictureGivesOneBoxWithItsNameAndLeavesAHole) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& file);
  };
  const Case cases[] = {
      {"missing", [](const fs::path& file) { fs::remove(file); }},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, 60); }},
      {"not a bitmap", [](const fs::path& file) { std::ofstream(file) << "this is no picture"; }},
  };
  for (const Case& c : cases) {
    TempGameFolder folder;
    writeAllAssetFiles(folder.data());
    c.spoil(folder.data() / "Exit.bmp");
    // Drops the surfaces of the previous round, so that a null Exit surface comes from this load.
    releaseAssets();
    // The headless platform reports message boxes on standard output. The capture has to be ended
    // before the next round starts another.
    testing::internal::CaptureStdout();
    loadLoadingScreen();
    loadAllAssets();
    const std::string log = testing::internal::GetCapturedStdout();
    // Two counts are needed: one box in total, and that one naming the spoiled file.
    EXPECT_EQ(countLines(log, "box"), 1) << c.what << "\n" << log;
    EXPECT_EQ(countLines(log, "box \"\" \"data\\Exit.bmp\""), 1) << c.what << "\n" << log;
    EXPECT_EQ(exitSurface, nullptr) << c.what;
    EXPECT_NE(newgameSurface, nullptr) << c.what << ": loading goes on";
    EXPECT_NE(curBmp2Surface, nullptr) << c.what << ": loading goes on";

    // The main menu shows every item but Exit.
    game.inMenu = 1;
    menu.menuSelection = -1;
    drawMenu();
    // The New Game item is one state of a two-state picture, 190 by 54 of its 190 by 108 pixels,
    // which is the size of this rectangle.
    EXPECT_GT(countBackPixels({365, 210, 555, 264}, platform::colorRefTo565(assetColour(18))), 0) << c.what;
    EXPECT_EQ(countBackPixels({0, 0, 800, 600}, platform::colorRefTo565(assetColour(2))), 0) << c.what;
  }
}

// After a loss the pictures come from their files again: the fixture files are rewritten in
// other colours in between, so what a surface shows tells whether it was read again.
TEST_F(AssetsTest, LossReloadsEveryPictureOnceWhenTheDisplayComesBack) {
  TempGameFolder folder;
  writeAllAssetFiles(folder.data(), 0);
  loadLoadingScreen();
  loadAllAssets();
  loadingStepCount = loadingStepTotal;  // as after the sounds and music of start-up
  ASSERT_TRUE(initKeyboard());
  // Compared after the reload to catch surfaces that were replaced but not freed.
  const int surfacesBefore = platform::offscreenSurfaceCount();
  writeAllAssetFiles(folder.data(), 1);

  headless::activate(false);
  EXPECT_FALSE(headless::keyboardAcquired());
  presentFrame();  // the flip finds the loss; the game is in the background: nothing reloads
  EXPECT_EQ(loadingStepCount, loadingStepTotal);
  EXPECT_TRUE(platform::isSurfaceLost(blocksSurface));

  headless::activate(true);
  presentFrame();
  // The table has 41 rows and the two of the loading screen are skipped, which leaves 39. The
  // counter goes on from its full value instead of starting again.
  EXPECT_EQ(loadingStepCount, loadingStepTotal + 39) << "each of the 39 files once";
  for (int i = loadingScreenRows; i < assetRowCount; ++i) {
    const AssetRow& row = assetTable[i];
    ASSERT_NE(*row.surface, nullptr) << row.file;
    EXPECT_FALSE(platform::isSurfaceLost(*row.surface)) << row.file;
    // The second set of colours proves that the pixels were read from the rewritten files.
    EXPECT_EQ(surfacePixel(*row.surface, 0, 0), platform::colorRefTo565(assetColour(i, 1))) << row.file;
    if (row.keyTime != KeyTime::None) {
      EXPECT_EQ(platform::surfacePicture(*row.surface)->colorKey(), platform::colorRefTo565(row.key)) << row.file;
    }
  }
  // The loading screen is not reloaded: it never left system memory.
  EXPECT_EQ(surfacePixel(titlenewSurface, 0, 0), platform::colorRefTo565(assetColour(0, 0)));
  EXPECT_EQ(platform::offscreenSurfaceCount(), surfacesBefore) << "the replaced surfaces are freed";
  EXPECT_TRUE(headless::keyboardAcquired());
  // The bar of the reload's loading screen is full.
  EXPECT_EQ(headless::shownPicture().row(552)[485 + 277], platform::colorRefTo565(assetColour(1, 0)));
  releaseKeyboard();
}

TEST_F(AssetsTest, LossDuringTheReloadStartsAnotherAndEverythingEndsUpLoaded) {
  TempGameFolder folder;
  writeAllAssetFiles(folder.data());
  loadLoadingScreen();
  loadAllAssets();
  loadingStepCount = loadingStepTotal;
  const int surfacesBefore = platform::offscreenSurfaceCount();

  // Static because the hook is a plain function pointer, so its lambda cannot capture local
  // variables.
  static platform::DisplayHooks original;
  static int flips;
  original = platform::displayHooks();
  flips = 0;
  // Passes each flip on to the original hook and then takes the display memory away at the tenth,
  // while the reload is still drawing its loading steps.
  platform::setDisplayHooks({original.stepFails, [] {
                               if (original.flipped) original.flipped();
                               if (++flips == 10) platform::loseDisplaySurfaces();
                             }});
  // The game stays in the foreground here, so the single frame below both finds the loss and
  // reloads.
  platform::loseDisplaySurfaces();
  presentFrame();
  // Put back before the checks, so that a failing ASSERT cannot leave this hook in place for later
  // tests.
  platform::setDisplayHooks(original);

  // Twice 39: the interrupted pass still counts all its files, then a complete second pass
  // follows.
  EXPECT_EQ(loadingStepCount, loadingStepTotal + 39 + 39);
  for (int i = loadingScreenRows; i < assetRowCount; ++i) {
    const AssetRow& row = assetTable[i];
    ASSERT_NE(*row.surface, nullptr) << row.file;
    EXPECT_FALSE(platform::isSurfaceLost(*row.surface)) << row.file;
    if (row.keyTime != KeyTime::None) {
      EXPECT_EQ(platform::surfacePicture(*row.surface)->colorKey(), platform::colorRefTo565(row.key)) << row.file;
    }
  }
  EXPECT_EQ(platform::offscreenSurfaceCount(), surfacesBefore);
}

TEST_F(AssetsTest, MissingBackgroundDoesNotStopTheReload) {
  TempGameFolder folder;
  writeAllAssetFiles(folder.data());
  fs::remove(folder.data() / "resurs.bmp");
  testing::internal::CaptureStdout();
  loadAllAssets();
  ASSERT_EQ(resursSurface, nullptr);
  loadingStepCount = loadingStepTotal;
  platform::loseDisplaySurfaces();
  presentFrame();
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(countLines(log, "data\\resurs.bmp"), 2) << "a box at the load and one at the reload\n" << log;
  // The file that cannot be read counts as a step too, so the total is still 39.
  EXPECT_EQ(loadingStepCount, loadingStepTotal + 39);
  EXPECT_FALSE(platform::isSurfaceLost(blocksSurface));
}

TEST_F(AssetsTest, ShutdownLetsGoOfEverySurface) {
  TempGameFolder folder;
  writeAllAssetFiles(folder.data());
  loadLoadingScreen();
  loadAllAssets();
  releaseSurfaces();
  // Walks the whole table, so the two loading-screen pictures, which the reloads skip, must be
  // released as well.
  for (const AssetRow& row : assetTable) EXPECT_EQ(*row.surface, nullptr) << row.file;
  EXPECT_EQ(platform::primarySurface(), nullptr);
  // Drawing with the display gone does nothing and does not crash.
  renderFrame();
  showFarewellPicture();
  // Set the chain up again for the tests that follow.
  ASSERT_TRUE(platform::createPrimarySurface(1));
  // The display chain is shared by the tests, and this one has just taken it down.
  ASSERT_TRUE(platform::attachBackBuffer());
}

}  // namespace
}  // namespace rendertest
