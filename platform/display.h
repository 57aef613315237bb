// The 800 x 600 16-bit display: the flip chain, off-screen surfaces with colour keys, the
// unclipped fast blit, bitmap files, device contexts for pixels and text, and the loss of
// display memory while the game is in the background.
//
// Every surface is an RGB565 picture in system memory, made and owned by the display; the
// game holds plain pointers to them. A surface placed PreferVideo behaves as display memory
// does: it is lost together with the primary surface and its back buffer when the game stops
// being the active application (the backend tells the display so), refuses blits, locks
// and device contexts until restored, and comes back blank. System surfaces are never lost.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/font.h"
#include "platform/pixels.h"

namespace platform {

enum class DisplayResult { Ok, WasStillDrawing, SurfaceLost, Failed };

// ---- set-up, called in this order by start-up; each step can fail

bool createDisplayObject();
bool queryDisplayInterface();
bool setCooperativeLevel();
// Takes the screen for the mode; only 800 x 600 at 16 bits per pixel exists.
bool setDisplayMode(int width, int height, int bitsPerPixel);
// The primary surface with its chain of back buffers (one is all the game asks for).
bool createPrimarySurface(int backBufferCount);
bool attachBackBuffer();
// Releases every surface and gives the screen back to the desktop. Harmless when not set up.
void releaseDisplay();

// False while the display moves no pixels (a journal played back without a screen, to learn its
// games): every call still checks and answers as ever, but no picture is made or shown, so
// drawing whose only result is pixels may be left out.
bool drawsPixels();

// ---- the flip chain

struct DisplaySurface;

// Null until created and after releaseDisplay.
DisplaySurface* primarySurface();
DisplaySurface* backBuffer();

// When a flip's picture goes on screen: at the display's next refresh (every frame of play and
// menus), or at once without waiting for one (the steps of a loading screen, which would otherwise
// measure the display instead of the loading).
enum class FlipTiming { NextRefresh, Now };

// Showing the back buffer (flipPrimary) and restoring the lost chain (restorePrimary) are in
// platform/display_calls.h, below.

// ---- off-screen surfaces

// Where a surface is asked to live, as the game's asset table records it.
enum class SurfaceMemory : int32_t { PreferVideo = 0, System = 1 };

// A blank surface of width x height; null without a display object or for a size that cannot
// be made (not positive, or over 16384 on a side).
DisplaySurface* createSurface(int width, int height, SurfaceMemory memory);
// Frees an off-screen surface, or the primary surface together with its back buffer.
// Harmless for null.
void releaseSurface(DisplaySurface* surface);
int surfaceWidth(const DisplaySurface* surface);
int surfaceHeight(const DisplaySurface* surface);
bool isSurfaceLost(const DisplaySurface* surface);
// Restoring a lost surface (restoreSurface) is in platform/display_calls.h, below.
// Off-screen surfaces alive now.
int offscreenSurfaceCount();

// Bits of one pixel in the display's format, and so in every surface.
constexpr int displayBitsPerPixel = 16;

// The source colour key: source pixels of exactly this raw value are skipped by keyed blits.
// A value outside the pixel format (such as 0xFFFFFFFF, what a failed colour match gives)
// matches no pixel. Failed for null.
DisplayResult setSourceColorKey(DisplaySurface* surface, uint32_t pixelValue);

// The surface's memory, for reading raw pixel values; empty (refused) while lost or for null.
LockedPixels lockSurface(DisplaySurface* surface);
void unlockSurface(DisplaySurface* surface);

// Copies srcRect of src to (x, y) of dst without clipping: Failed, nothing drawn, when either
// rectangle does not lie wholly inside its surface or a surface is null; SurfaceLost when one
// is lost. keyed: pixels of the source's colour key are skipped. A blit into the primary
// surface goes on screen at once.
DisplayResult bltFast(DisplaySurface* dst, int x, int y, DisplaySurface* src, Rect srcRect, bool keyed);

// ---- bitmap files

struct Bitmap;

// Reading a bitmap file (loadBitmapFile) is in platform/display_calls.h, below.
void deleteBitmap(Bitmap* bitmap);
int bitmapWidth(const Bitmap* bitmap);
int bitmapHeight(const Bitmap* bitmap);

// ---- device contexts

// A surface's device context: pixels in 24-bit terms, bitmaps converted to the display's
// format, and text. Text is always drawn with a transparent background, in the selected font
// (none: nothing is drawn) and text colour. Empty (every call does nothing) when taking the
// context failed.
class DeviceContext {
 public:
  DeviceContext() = default;
  explicit operator bool() const { return surface_ != nullptr; }

  ColorRef getPixel(int x, int y) const;  // kInvalidColor outside the surface
  bool setPixel(int x, int y, ColorRef colour);
  // Stretches the source rectangle of the bitmap (a width or height of 0: the bitmap's own)
  // over the whole surface.
  bool stretchBitmap(const Bitmap* bitmap, int srcX, int srcY, int srcWidth, int srcHeight);

  void selectFont(const Font* font) { font_ = font; }
  void setTextColor(ColorRef colour) { colour_ = colour; }
  // The string's character cell starts at (x, y); clipped to the surface.
  void textOut(int x, int y, std::string_view text);

 private:
  friend DeviceContext getDC(DisplaySurface* surface);
  friend void releaseDC(DeviceContext& context);
  DisplaySurface* surface_ = nullptr;
  const Font* font_ = nullptr;
  ColorRef colour_ = 0;
};

// Fails (empty context) for null and while the surface is lost.
DeviceContext getDC(DisplaySurface* surface);
// Gives the context back; what was drawn into the primary surface goes on screen now.
void releaseDC(DeviceContext& context);

// ---- the calls the recording layer answers (flip, restore, bitmap files)

#include "platform/display_calls.h"

}  // namespace platform
