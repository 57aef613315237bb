// Loading bitmaps into surfaces, the colour keys, and the release of the surfaces at shutdown.
// Runs at start-up, and again from presentFrame after the display was lost.
#include "render/assets.h"

#include <memory>

#include "records/report.h"
#include "render/loading.h"

using platform::DisplayResult;

// As globals these start out null. The table below holds their addresses, so a reload after a loss
// of the display swaps the surface in place and code that reads the variable gets the new one.
DisplaySurface *titlenewSurface, *loadingSurface, *exitSurface, *resursSurface, *thankSurface, *blocksSurface,
    *blendSurface, *digits1Surface, *ballsSurface, *cursorSurface, *bombAnimSurface, *button1Surface, *button2Surface,
    *button3Surface, *button4Surface, *menuSurface, *hiscoreMenuSurface, *optionsMenuSurface, *newgameSurface,
    *showFpsSurface, *optionsSurface, *highscoresSurface, *musicItemSurface, *cdSurface, *midiSurface, *easySurface,
    *normalSurface, *hardSurface, *superhardSurface, *megahardSurface, *yesSurface, *noSurface, *typeSurface,
    *localSurface, *internetSurface, *difficultySurface, *returnSurface, *statSurface, *curSurface, *curBmp1Surface,
    *curBmp2Surface;

namespace {

constexpr SurfaceMemory Video = SurfaceMemory::PreferVideo;
constexpr SurfaceMemory System = SurfaceMemory::System;
// Rows with this time carry 0 in the key column as a filler. Since 0 is also keyBlack, the time
// and not the key value tells whether a row is keyed.
constexpr KeyTime NoKey = KeyTime::None;
constexpr KeyTime Early = KeyTime::AfterLoad;
constexpr KeyTime Late = KeyTime::AfterAll;

}  // namespace

// Position matters here: loadAllAssets skips the first loadingScreenRows rows, and lateKeyRows
// names rows by their number. Inserting or moving a row means renumbering that list, and a new
// Late row gets its key only if its number is added there.
const AssetRow assetTable[assetRowCount] = {
    {"data\\titlenew.bmp", &titlenewSurface, System, NoKey, 0},
    {"data\\loading.bmp", &loadingSurface, System, NoKey, 0},
    {"data\\Exit.bmp", &exitSurface, Video, Early, keyWhite},
    {"data\\resurs.bmp", &resursSurface, Video, NoKey, 0},
    {"data\\thank.bmp", &thankSurface, System, NoKey, 0},
    {"data\\Blocks.bmp", &blocksSurface, Video, Early, keyBlack},
    {"data\\Blend.bmp", &blendSurface, Video, Early, keyBlack},
    {"data\\Digits1.bmp", &digits1Surface, Video, Early, keyRed},
    {"data\\balls.bmp", &ballsSurface, Video, Early, keyWhite},
    {"data\\Cursor.bmp", &cursorSurface, Video, Early, keyRed},
    {"data\\BombAnim.bmp", &bombAnimSurface, Video, Early, keyBlue},
    {"data\\button1.bmp", &button1Surface, Video, NoKey, 0},
    {"data\\button2.bmp", &button2Surface, Video, NoKey, 0},
    {"data\\button3.bmp", &button3Surface, Video, NoKey, 0},
    {"data\\button4.bmp", &button4Surface, Video, NoKey, 0},
    {"data\\Menu.bmp", &menuSurface, Video, NoKey, 0},
    {"data\\HiscoreMenu.bmp", &hiscoreMenuSurface, Video, NoKey, 0},
    {"data\\OptionsMenu.bmp", &optionsMenuSurface, Video, NoKey, 0},
    {"data\\Newgame.bmp", &newgameSurface, Video, Late, keyWhite},
    {"data\\ShowFps.bmp", &showFpsSurface, Video, Late, keyBlue},
    {"data\\Options.bmp", &optionsSurface, Video, Late, keyWhite},
    {"data\\Highscores.bmp", &highscoresSurface, Video, Late, keyWhite},
    {"data\\MusicItem.bmp", &musicItemSurface, Video, Late, keyBlue},
    {"data\\cd.bmp", &cdSurface, Video, Late, keyBlue},
    {"data\\Midi.bmp", &midiSurface, Video, Late, keyBlue},
    {"data\\easy.bmp", &easySurface, Video, Late, keyRed},
    {"data\\normal.bmp", &normalSurface, Video, Late, keyRed},
    {"data\\hard.bmp", &hardSurface, Video, Late, keyRed},
    {"data\\superhard.bmp", &superhardSurface, Video, Late, keyRed},
    {"data\\megahard.bmp", &megahardSurface, Video, Late, keyBlue},
    {"data\\yes.bmp", &yesSurface, Video, Late, keyBlue},
    {"data\\no.bmp", &noSurface, Video, Late, keyBlue},
    {"data\\Type.bmp", &typeSurface, Video, Late, keyBlue},
    {"data\\local.bmp", &localSurface, Video, Late, keyBlue},
    {"data\\Internet.bmp", &internetSurface, Video, Late, keyBlue},
    {"data\\Difficulty.bmp", &difficultySurface, Video, Late, keyWhite},
    {"data\\Return.bmp", &returnSurface, Video, Late, keyWhite},
    {"data\\Stat.bmp", &statSurface, Video, NoKey, 0},
    {"data\\cur.bmp", &curSurface, Video, Late, keyBlack},
    {"data\\curBmp1.bmp", &curBmp1Surface, Video, NoKey, 0},
    {"data\\curBmp2.bmp", &curBmp2Surface, Video, NoKey, 0},
};

namespace {

// The keys set after the last load, in their order (row numbers of the table, from 1): the reds,
// the blues, white, blues, whites, black.
constexpr int lateKeyRows[] = {26, 27, 28, 29, 33, 34, 35, 30, 31, 32, 19, 20, 23, 24, 25, 21, 22, 36, 37, 39};

}  // namespace

// Null comes back both for an unreadable file and for a surface that could not be created, but
// only the first shows a box. The bitmap is needed just until its pixels are copied and goes on
// return; the surface is left to the caller to release.
DisplaySurface* loadBitmapSurface(const char* file, int width, int height, SurfaceMemory memory) {
  // The program carries no bitmap resources: every picture comes from its file.
  // Held so that it goes whatever ends the load (a replay refused mid-way leaves by an exception).
  const std::unique_ptr<platform::Bitmap, void (*)(platform::Bitmap*)> bitmap(platform::loadBitmapFile(file),
                                                                              platform::deleteBitmap);
  if (!bitmap) {
    showErrorBox(file);
    return nullptr;
  }
  // A wanted size stretches the picture to it, as loading it at that size would.
  if (width == 0) width = platform::bitmapWidth(bitmap.get());
  // Each side falls back by itself, without keeping proportions: a width of 400 and a height of 0
  // for a 190 x 54 bitmap give a 400 x 54 surface.
  if (height == 0) height = platform::bitmapHeight(bitmap.get());
  DisplaySurface* surface = platform::createSurface(width, height, memory);
  // The four zeros select the whole bitmap, which is stretched to the size just chosen.
  if (surface) copyBitmapToSurface(surface, bitmap.get(), 0, 0, 0, 0);
  return surface;
}

DisplayResult copyBitmapToSurface(DisplaySurface* surface, const platform::Bitmap* bitmap, int srcX, int srcY,
                                  int srcWidth, int srcHeight) {
  if (!bitmap || !surface) return DisplayResult::Failed;
  // A surface lost with the display must have its memory back before it can be drawn on. The
  // result of the restore is not looked at here; SurfaceLost is reported when no device context
  // can be had.
  platform::restoreSurface(surface);
  if (srcWidth == 0) srcWidth = platform::bitmapWidth(bitmap);
  if (srcHeight == 0) srcHeight = platform::bitmapHeight(bitmap);
  platform::DeviceContext context = platform::getDC(surface);
  if (!context) return DisplayResult::SurfaceLost;
  context.stretchBitmap(bitmap, srcX, srcY, srcWidth, srcHeight);
  platform::releaseDC(context);
  return DisplayResult::Ok;
}

// Lets the system convert the colour to the surface's pixel format instead of computing it from
// channel masks. With 5-6-5 pixels, for example, keyRed (0x0000FF) reads back as 0xF800. Context,
// lock and second context follow one another, each given back before the next is taken.
uint32_t matchSurfaceColor(DisplaySurface* surface, platform::ColorRef colour) {
  platform::ColorRef remembered = platform::kInvalidColor;
  if (platform::DeviceContext context = platform::getDC(surface)) {
    remembered = context.getPixel(0, 0);
    context.setPixel(0, 0, colour);
    platform::releaseDC(context);
  }
  uint32_t value = 0xFFFFFFFFu;
  if (const platform::LockedPixels pixels = platform::lockSurface(surface)) {
    // The first pixel as the low bits of the surface's first word.
    value = pixels.pixels[0] & ((1u << platform::displayBitsPerPixel) - 1);
    platform::unlockSurface(surface);
  }
  if (platform::DeviceContext context = platform::getDC(surface)) {
    // The invalid colour means that no old pixel was read, so there is nothing to put back.
    if (remembered != platform::kInvalidColor) context.setPixel(0, 0, remembered);
    platform::releaseDC(context);
  }
  return value;
}

// The key is compared with raw pixels, so the colour has to be converted for this very surface
// first. Blits that ask for keying then leave out the matching pixels.
DisplayResult setSurfaceColorKey(DisplaySurface* surface, platform::ColorRef colour) {
  return platform::setSourceColorKey(surface, matchSurfaceColor(surface, colour));
}

// The new surface is made before the old one is released, so an exception out of the load leaves
// the row as it was. A load that merely fails still frees the old surface and sets the variable to
// null.
void loadAssetRow(const AssetRow& row) {
  DisplaySurface* fresh = loadBitmapSurface(row.file, 0, 0, row.memory);
  platform::releaseSurface(*row.surface);
  *row.surface = fresh;
}

void loadAllAssets() {
  // Starts at index 2, past the two loading screen rows, which makes 39 loads and as many loading
  // steps.
  for (int i = loadingScreenRows; i < assetRowCount; ++i) {
    const AssetRow& row = assetTable[i];
    loadAssetRow(row);
    drawLoadingStep();
    // Read through the variable: a loss during the step may have reloaded it already.
    if (row.keyTime == KeyTime::AfterLoad && *row.surface) setSurfaceColorKey(*row.surface, row.key);
  }
  for (const int number : lateKeyRows) {
    // The list counts from 1 and the array from 0: number 26 is assetTable[25], easy.bmp with
    // keyRed.
    const AssetRow& row = assetTable[number - 1];
    if (*row.surface) setSurfaceColorKey(*row.surface, row.key);
  }
}

void releaseSurfaces() {
  // These releases must come before the loop below, which clears resursSurface and blocksSurface
  // along with the rest. Once cleared, the variables no longer point at freed surfaces, and blits
  // that test for null are skipped.
  platform::releaseSurface(platform::primarySurface());
  platform::releaseSurface(resursSurface);
  platform::releaseSurface(blocksSurface);
  // The display takes every other surface with it.
  for (const AssetRow& row : assetTable) *row.surface = nullptr;
}

void showFarewellPicture() {
  // Drawn opaque on the primary surface, so it shows without a flip. It has to run before
  // releaseSurfaces, which clears thankSurface and would turn this into a no-op.
  if (thankSurface) platform::bltFast(platform::primarySurface(), 0, 0, thankSurface, {0, 0, 800, 600}, false);
}
