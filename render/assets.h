// The game's pictures: every bitmap file in its surface (the asset table) and the colour keys.
// The loading screen they are loaded under is render/loading.h.
// Asset surfaces are written only when loaded; afterwards they are blit sources. A surface
// whose file could not be loaded stays null and every blit from it is skipped.
#pragma once
#include <cstdint>

#include "platform/display.h"

using platform::DisplaySurface;
using platform::SurfaceMemory;

// The key colours of the artwork, as COLORREF values.
constexpr platform::ColorRef keyWhite = 0xFFFFFF;
constexpr platform::ColorRef keyBlack = 0x000000;
constexpr platform::ColorRef keyRed = 0x0000FF;
constexpr platform::ColorRef keyBlue = 0xFF0000;

// When a row's colour key is set: never, right after its own load, or after the last load.
enum class KeyTime { None, AfterLoad, AfterAll };

struct AssetRow {
  const char* file;
  DisplaySurface** surface;
  SurfaceMemory memory;
  KeyTime keyTime;
  platform::ColorRef key;
};

constexpr int assetRowCount = 41;
// Rows 1 and 2 (the loading screen) first, then the 39 of loadAllAssets in loading order.
extern const AssetRow assetTable[assetRowCount];
constexpr int loadingScreenRows = 2;

extern DisplaySurface *titlenewSurface, *loadingSurface, *exitSurface, *resursSurface, *thankSurface, *blocksSurface,
    *blendSurface, *digits1Surface, *ballsSurface, *cursorSurface, *bombAnimSurface, *button1Surface, *button2Surface,
    *button3Surface, *button4Surface, *menuSurface, *hiscoreMenuSurface, *optionsMenuSurface, *newgameSurface,
    *showFpsSurface, *optionsSurface, *highscoresSurface, *musicItemSurface, *cdSurface, *midiSurface, *easySurface,
    *normalSurface, *hardSurface, *superhardSurface, *megahardSurface, *yesSurface, *noSurface, *typeSurface,
    *localSurface, *internetSurface, *difficultySurface, *returnSurface, *statSurface, *curSurface, *curBmp1Surface,
    *curBmp2Surface;

// A new surface holding the bitmap file, or null (after a box with the file name when the file
// cannot be read). width and height: the wanted size, 0 for the bitmap's own.
DisplaySurface* loadBitmapSurface(const char* file, int width, int height, SurfaceMemory memory);
// Draws the source rectangle of the bitmap over the whole surface; a width or height of 0 is the
// bitmap's own. Failed for a null bitmap or surface, else the result of taking the surface's
// device context.
platform::DisplayResult copyBitmapToSurface(DisplaySurface* surface, const platform::Bitmap* bitmap, int srcX, int srcY,
                                            int srcWidth, int srcHeight);
// The surface's raw pixel value for the colour, found by writing it at (0, 0) and reading it back
// (the old pixel is put back); 0xFFFFFFFF when the surface cannot be locked.
uint32_t matchSurfaceColor(DisplaySurface* surface, platform::ColorRef colour);
platform::DisplayResult setSurfaceColorKey(DisplaySurface* surface, platform::ColorRef colour);

// Loads the row's file into a fresh surface; the one it replaces (lost, after a loss of the
// display) is freed.
void loadAssetRow(const AssetRow& row);
// Loads every other picture into a fresh surface (replacing and freeing any it had), one loading
// step each, and sets the colour keys.
void loadAllAssets();
// Releases the surfaces released one by one when the display goes; the display takes the rest.
void releaseSurfaces();
// Puts the farewell picture straight onto the screen.
void showFarewellPicture();
