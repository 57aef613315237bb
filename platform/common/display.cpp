// The display shared by every backend: the flip chain and the off-screen surfaces in system
// memory, their loss and restore, bitmap files and device contexts. A backend only supplies the
// screen (platform/common/screen.h) that shows a finished picture.
#include "platform/display.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/bmp.h"
#include "platform/common/display_hooks.h"
#include "platform/common/screen.h"
#include "platform/common/text.h"
#include "platform/files.h"
#include "platform/journal/backend.h"

namespace platform {

// A flip exchanges only the pictures of the primary and the back buffer, so a pointer to either
// keeps its role in the chain while the pixels behind it change.
struct DisplaySurface {
  Surface picture;
  SurfaceMemory memory = SurfaceMemory::System;
  bool usedThisFrame = false;  // blitted from, locked or drawn on since the last flip
  int unusedFlips = 0;         // flips since it was last used
};

struct Bitmap {
  RgbImage image;
};

namespace {

// Each side is checked against this before anything is allocated. The largest surface, 16384 by
// 16384, has 268,435,456 pixels, a count that still fits a 32-bit int.
constexpr int maxSurfaceSide = 16384;

// The display owns every surface; callers hold plain pointers that end with releaseSurface,
// releaseDisplay or, for the flip chain, a new createPrimarySurface. objectCreated gates the
// set-up steps, so createDisplayObject has to come first.
struct Display {
  bool objectCreated = false;
  bool screenOpen = false;
  std::unique_ptr<DisplaySurface> primary;
  std::unique_ptr<DisplaySurface> back;
  // What the primary was created with, 0 or 1. The back buffer itself comes later, in
  // attachBackBuffer, which refuses while this is 0.
  int backBufferCount = 0;
  // Held through pointers so that a growing or shrinking list never moves a surface whose address
  // a caller keeps.
  std::vector<std::unique_ptr<DisplaySurface>> offscreen;
  DisplayHooks hooks;
};

Display display;
// Off while a journal plays back without a screen: every check and result stays, no pixel moves.
bool drawing = true;

bool stepFails(const char* step) { return display.hooks.stepFails && display.hooks.stepFails(step); }

// Turns a refused size and a failed allocation alike into null, so callers have one failure to
// check and no exception passes through.
std::unique_ptr<DisplaySurface> makeSurface(int width, int height, SurfaceMemory memory) {
  if (width <= 0 || height <= 0 || width > maxSurfaceSide || height > maxSurfaceSide) return nullptr;
  try {
    auto surface = std::make_unique<DisplaySurface>();
    surface->picture = Surface(width, height);
    surface->memory = memory;
    return surface;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void showPrimary(bool waitForRefresh = true) {
  if (!drawing || !display.primary || !display.screenOpen) return;
  Surface& picture = display.primary->picture;
  screen::show(picture.row(0), picture.pitch(), picture.rowSignatures(), waitForRefresh);
}

// The null test matters: before the primary exists its pointer is null too, and a null surface
// would otherwise count as the primary.
bool isPrimary(const DisplaySurface* surface) { return surface && surface == display.primary.get(); }

// Pictures rest packed while they are not drawn: those in system memory (shown only at start-up
// and on the way out: the loading screen, the farewell picture) from the first flip of a frame that
// did not use them, the others (the menu's while the game is played) once they have not been used
// for a few seconds. The next use unpacks a picture.
constexpr int kRestingFlips = 180;

// Runs once per successful flip, over the off-screen surfaces only. The flip that ends a frame of
// use clears the mark and sets the count to 0; the next flip without use makes it 1 and packs a
// picture in system memory, while a PreferVideo one waits until the count reaches 180.
void packUnusedPictures() {
  if (!drawing) return;
  for (const auto& surface : display.offscreen) {
    if (surface->usedThisFrame) {
      surface->usedThisFrame = false;
      surface->unusedFlips = 0;
      continue;
    }
    // The count stops at the limit, so a surface left alone for hours cannot overflow it.
    if (surface->unusedFlips < kRestingFlips) ++surface->unusedFlips;
    const bool resting = surface->memory == SurfaceMemory::System || surface->unusedFlips >= kRestingFlips;
    if (resting && !surface->picture.isPacked()) surface->picture.pack();
  }
}

}  // namespace

// ---- set-up

bool createDisplayObject() {
  if (stepFails("DirectDrawCreate")) return false;
  display.objectCreated = true;
  return true;
}

bool queryDisplayInterface() { return display.objectCreated && !stepFails("QueryInterface"); }

bool setCooperativeLevel() { return display.objectCreated && !stepFails("SetCooperativeLevel"); }

// Only the one mode the screen has is accepted. Repeating the call leaves an open screen alone,
// and after a failed open the next call tries again.
bool setDisplayMode(int width, int height, int bitsPerPixel) {
  if (!display.objectCreated || stepFails("SetDisplayMode")) return false;
  if (width != screen::width || height != screen::height || bitsPerPixel != displayBitsPerPixel) return false;
  if (!display.screenOpen) display.screenOpen = screen::open();
  return display.screenOpen;
}

// A new primary drops the old back buffer with the old primary, so attachBackBuffer must follow
// before a flip can work. If the allocation fails the count becomes 0, which makes that step fail
// too.
bool createPrimarySurface(int backBufferCount) {
  if (!display.objectCreated || stepFails("CreateSurface") || backBufferCount != 1) return false;
  display.primary = makeSurface(screen::width, screen::height, SurfaceMemory::PreferVideo);
  display.back.reset();
  display.backBufferCount = display.primary ? backBufferCount : 0;
  return display.primary != nullptr;
}

// Calling it again keeps the back buffer there is, so pointers already given out stay good.
bool attachBackBuffer() {
  if (!display.primary || display.backBufferCount < 1 || stepFails("GetAttachedSurface")) return false;
  if (!display.back) display.back = makeSurface(screen::width, screen::height, SurfaceMemory::PreferVideo);
  return display.back != nullptr;
}

// Clears every set-up state, so a new start goes through createDisplayObject again. The hooks and
// the drawing switch are left as they are.
void releaseDisplay() {
  display.offscreen.clear();
  display.back.reset();
  display.primary.reset();
  display.backBufferCount = 0;
  if (display.screenOpen) screen::close();
  display.screenOpen = false;
  display.objectCreated = false;
}

bool drawsPixels() { return drawing; }

// ---- the flip chain

DisplaySurface* primarySurface() { return display.primary.get(); }
DisplaySurface* backBuffer() { return display.back.get(); }

DisplayResult backend::flipPrimary(FlipTiming timing) {
  // Called before the checks, so a flip that fails or finds a lost surface counts as well.
  if (display.hooks.flipped) display.hooks.flipped();
  if (!display.primary || !display.back) return DisplayResult::Failed;
  // Both pictures are checked before the swap, so a lost one leaves the chain, the screen and the
  // resting counts untouched.
  if (display.primary->picture.isLost() || display.back->picture.isLost()) return DisplayResult::SurfaceLost;
  std::swap(display.primary->picture, display.back->picture);
  showPrimary(timing == FlipTiming::NextRefresh);
  packUnusedPictures();
  return DisplayResult::Ok;
}

// Restores the two pictures of the chain and nothing else; off-screen surfaces go through
// restoreSurface one by one. It refuses until the program is in the foreground, so a caller has to
// try again later.
DisplayResult backend::restorePrimary() {
  if (!display.primary) return DisplayResult::Failed;
  if (!platform::screen::inForeground()) return DisplayResult::Failed;
  display.primary->picture.restore();
  if (display.back) display.back->picture.restore();
  return DisplayResult::Ok;
}

// Surfaces created for system memory keep their pictures; those of the flip chain and the
// PreferVideo ones must be restored before use.
void backend::loseDisplaySurfaces() {
  if (display.primary) display.primary->picture.markLost();
  if (display.back) display.back->picture.markLost();
  for (auto& surface : display.offscreen)
    if (surface->memory == SurfaceMemory::PreferVideo) surface->picture.markLost();
}

// ---- off-screen surfaces

DisplaySurface* createSurface(int width, int height, SurfaceMemory memory) {
  if (!display.objectCreated) return nullptr;
  auto surface = makeSurface(width, height, memory);
  if (!surface) return nullptr;
  display.offscreen.push_back(std::move(surface));
  return display.offscreen.back().get();
}

// Releasing the primary takes the back buffer with it. Other pointers are only compared with the
// list, never followed, so one that is not there, such as the back buffer's, changes nothing.
void releaseSurface(DisplaySurface* surface) {
  if (!surface) return;
  if (isPrimary(surface)) {
    display.back.reset();
    display.primary.reset();
    display.backBufferCount = 0;
    return;
  }
  const auto it = std::find_if(display.offscreen.begin(), display.offscreen.end(),
                               [surface](const auto& owned) { return owned.get() == surface; });
  if (it != display.offscreen.end()) display.offscreen.erase(it);
}

int surfaceWidth(const DisplaySurface* surface) { return surface ? surface->picture.width() : 0; }
int surfaceHeight(const DisplaySurface* surface) { return surface ? surface->picture.height() : 0; }
bool isSurfaceLost(const DisplaySurface* surface) { return surface && surface->picture.isLost(); }

// A surface that is not lost reports Ok even in the background and keeps its pixels. A lost one
// comes back filled with 0, so the caller has to draw its content again.
DisplayResult backend::restoreSurface(DisplaySurface* surface) {
  if (!surface) return DisplayResult::Failed;
  if (!surface->picture.isLost()) return DisplayResult::Ok;
  if (!platform::screen::inForeground()) return DisplayResult::Failed;
  surface->picture.restore();
  surface->picture.fill(0);
  return DisplayResult::Ok;
}

int offscreenSurfaceCount() { return static_cast<int>(display.offscreen.size()); }

DisplayResult setSourceColorKey(DisplaySurface* surface, uint32_t pixelValue) {
  if (!surface) return DisplayResult::Failed;
  // Pixels have 16 bits, so a larger value can match none and serves to remove the key: 0xFFFF is
  // still a key, 0x10000 clears it.
  if (pixelValue > 0xFFFFu)
    surface->picture.clearColorKey();
  else
    surface->picture.setColorKey(static_cast<uint16_t>(pixelValue));
  return DisplayResult::Ok;
}

LockedPixels lockSurface(DisplaySurface* surface) {
  if (!surface) return {};
  surface->usedThisFrame = true;
  return surface->picture.lock();
}
// The lock does not tell which rows were written, so the whole height is marked as changed.
void unlockSurface(DisplaySurface* surface) {
  // What was written through the lock is news to the row signatures.
  if (surface) surface->picture.touchRows(0, surface->picture.height());
}

DisplayResult bltFast(DisplaySurface* dst, int x, int y, DisplaySurface* src, Rect srcRect, bool keyed) {
  if (!dst || !src) return DisplayResult::Failed;
  // Marked before any check, so even a refused blit keeps both pictures from being packed at the
  // next flip.
  src->usedThisFrame = dst->usedThisFrame = true;
  if (!drawing) {
    if (dst->picture.isLost() || src->picture.isLost()) return DisplayResult::SurfaceLost;
    // Taken in 64 bits, as right minus left, or x plus the width, could overflow an int for wild
    // rectangles. A 50 wide source at x 600 on a 640 wide surface ends at 650 and fails; an empty
    // rectangle inside both passes.
    const int64_t w = int64_t{srcRect.right} - srcRect.left, h = int64_t{srcRect.bottom} - srcRect.top;
    const bool inside = w >= 0 && h >= 0 && srcRect.left >= 0 && srcRect.top >= 0 &&
                        srcRect.right <= src->picture.width() && srcRect.bottom <= src->picture.height() && x >= 0 &&
                        y >= 0 && x + w <= dst->picture.width() && y + h <= dst->picture.height();
    return inside ? DisplayResult::Ok : DisplayResult::Failed;
  }
  switch (blitFast(dst->picture, x, y, src->picture, srcRect, keyed)) {
    case BlitResult::Ok:
      // A blit straight to the primary has no flip to follow it, so it is shown at once.
      if (isPrimary(dst)) showPrimary();
      return DisplayResult::Ok;
    case BlitResult::SurfaceLost: return DisplayResult::SurfaceLost;
    case BlitResult::InvalidRect: break;
  }
  return DisplayResult::Failed;
}

// ---- bitmap files

Bitmap* backend::loadBitmapFile(const char* path) {
  if (!path) return nullptr;
  // Without pixels a bitmap is never copied anywhere: its size and its soundness are all it gives.
  BmpResult result = loadBmp(hostPath(path), drawing ? BmpPixels::All : BmpPixels::SizeOnly);
  if (!result.ok()) return nullptr;
  return new (std::nothrow) Bitmap{std::move(result.image)};
}

Bitmap* backend::bitmapFromBytes(std::span<const uint8_t> file) {
  BmpResult result = decodeBmp(file, drawing ? BmpPixels::All : BmpPixels::SizeOnly);
  if (!result.ok()) return nullptr;
  return new (std::nothrow) Bitmap{std::move(result.image)};
}

void deleteBitmap(Bitmap* bitmap) { delete bitmap; }
int bitmapWidth(const Bitmap* bitmap) { return bitmap ? bitmap->image.width : 0; }
int bitmapHeight(const Bitmap* bitmap) { return bitmap ? bitmap->image.height : 0; }

// ---- device contexts

DeviceContext getDC(DisplaySurface* surface) {
  DeviceContext context;
  if (surface && !surface->picture.isLost()) {
    context.surface_ = surface;
    surface->usedThisFrame = true;
  }
  return context;
}

void releaseDC(DeviceContext& context) {
  // Asked before the surface is cleared below; afterwards the context no longer knows what it drew
  // on. The primary is then shown once for everything drawn through the context.
  const bool primary = isPrimary(context.surface_);
  context.surface_ = nullptr;
  if (primary) showPrimary();
}

ColorRef DeviceContext::getPixel(int x, int y) const {
  return surface_ ? surface_->picture.getPixel(x, y) : kInvalidColor;
}

bool DeviceContext::setPixel(int x, int y, ColorRef colour) {
  return surface_ && surface_->picture.setPixel(x, y, colour);
}

bool DeviceContext::stretchBitmap(const Bitmap* bitmap, int srcX, int srcY, int srcWidth, int srcHeight) {
  // The bitmap may hold just its size here, so the answer rests on both being present and the
  // source rectangle is not looked at.
  if (!drawing) return surface_ && bitmap;
  return surface_ && bitmap && copyToSurface(bitmap->image, surface_->picture, srcX, srcY, srcWidth, srcHeight);
}

void DeviceContext::textOut(int x, int y, std::string_view text) {
  if (!drawing || !surface_ || surface_->picture.isLost()) return;
  surface_->picture.drawText(font_, x, y, text, colour_);
}

// ---- for the backends, the tests and screenshots

const Surface* surfacePicture(const DisplaySurface* surface) { return surface ? &surface->picture : nullptr; }

// To be set before bitmaps are loaded: one loaded while drawing is off has only its size, and
// switching on later does not give it pixels.
void backend::setDrawing(bool on) {
  drawing = on;
  setGlyphsAtFirstUse(!on);
}

// Replaces the whole set. To change one hook, take displayHooks(), alter it and set it again, or
// the others are lost.
void setDisplayHooks(const DisplayHooks& hooks) { display.hooks = hooks; }
DisplayHooks displayHooks() { return display.hooks; }

}  // namespace platform
