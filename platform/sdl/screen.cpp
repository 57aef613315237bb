// The screen: shows each finished 800 x 600 RGB565 picture in the game window, scaled to fit with
// black bars, one picture per display refresh.
//
// Two ways to the screen, chosen once per window:
// - a display that reports its refresh rate gets an accelerated renderer with vsync: an RGB565
//   texture, drawn scaled; the present waits for the refresh;
// - a display that reports none (a virtual one such as Xvfb), or one without an accelerated
//   renderer, gets on X11 a picture in memory shared with the server (x11_picture.cpp), only as
//   large as the picture, and elsewhere the window's own framebuffer: the rows of the picture
//   that changed since the last one are converted and scaled straight into it, and only they are
//   sent. SDL is told not to
//   put a renderer behind that framebuffer, which on such a display would be a software GL costing
//   many times more. Presents are then paced here at the refresh rate (60 Hz when unknown): a
//   sleep to each due time.
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/common/screen.h"
#include "platform/journal/backend.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/letterbox.h"

namespace {

int64_t monotonicNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Holds presents to one per period: sleeps to the absolute due time, so the schedule keeps no
// drift however late a wake-up is. A present that comes late by a whole period or more starts the
// schedule again from now instead of rushing to catch up.
class Pacer {
 public:
  void setPeriod(int64_t ns) {
    period_ = ns;
    due_ = 0;
  }

  void wait() {
    const int64_t now = monotonicNs();
    if (due_ == 0 || now - due_ >= period_) {
      due_ = now + period_;
      return;
    }
    if (due_ > now) {
      timespec t{static_cast<time_t>(due_ / 1000000000), static_cast<long>(due_ % 1000000000)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
      }
    }
    due_ += period_;
  }

 private:
  int64_t period_ = 1000000000 / 60;
  int64_t due_ = 0;
};

// Presents that come back much faster than the refresh mean the driver does not wait for it
// (vsync switched off): then the pacer holds them too.
class VsyncCheck {
 public:
  // True once presents have been seen to run far ahead of the refresh.
  bool presented(int64_t periodNs) {
    const int64_t now = monotonicNs();
    if (last_ != 0) {
      const int64_t interval = now - last_;
      if (interval < periodNs / 2)
        ++fast_;
      else
        fast_ = 0;
    }
    last_ = now;
    return fast_ >= 30;
  }

 private:
  int64_t last_ = 0;
  int fast_ = 0;
};

enum class Path { None, Renderer, XPicture, Framebuffer };

constexpr int kMaxBands = 16;
constexpr int kBandGap = 8;

struct Screen {
  SDL_Window* window = nullptr;
  Path path = Path::None;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Surface* surface = nullptr;  // the framebuffer the bars were last painted on, and its size
  int surfaceW = 0, surfaceH = 0;
  uint64_t shown[sdl::kGameHeight] = {};  // the row signatures of the picture the framebuffer holds
  bool shownValid = false;
  bool paced = false;
  bool vsyncOn = true;
  int64_t periodNs = 1000000000 / 60;
  Pacer pacer;
  VsyncCheck vsync;
};

Screen output;

int refreshRateOf(SDL_Window* window) {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0) display = 0;
  if (SDL_GetDesktopDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

bool tryRenderer(SDL_Window* window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) return false;
  SDL_RendererInfo info;
  const bool ok = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED) &&
                  (info.flags & SDL_RENDERER_PRESENTVSYNC);
  SDL_Texture* texture = ok ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                                sdl::kGameWidth, sdl::kGameHeight)
                            : nullptr;
  if (!texture) {
    SDL_DestroyRenderer(renderer);
    return false;
  }
  output.renderer = renderer;
  output.texture = texture;
  return true;
}

// The texture keeps the last picture, so the window can be drawn again without the game.
void presentWithRenderer() {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(output.renderer, &outW, &outH);
  const sdl::PictureRect r = sdl::pictureRect(outW, outH);
  SDL_SetRenderDrawColor(output.renderer, 0, 0, 0, 255);
  SDL_RenderClear(output.renderer);
  const SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_RenderCopy(output.renderer, output.texture, nullptr, &dst);
  SDL_RenderPresent(output.renderer);
}

// A picture that is not to wait for the refresh (a loading step) goes out with vsync off.
void showOnRenderer(const uint16_t* pixels, int pitch, bool waitForRefresh) {
  SDL_UpdateTexture(output.texture, nullptr, pixels, pitch * 2);
  if (waitForRefresh != output.vsyncOn) {
    SDL_RenderSetVSync(output.renderer, waitForRefresh ? 1 : 0);
    output.vsyncOn = waitForRefresh;
  }
  if (output.paced && waitForRefresh) output.pacer.wait();
  presentWithRenderer();
  if (!output.paced && waitForRefresh && output.vsync.presented(output.periodNs)) output.paced = true;
}

// The window's framebuffer, which keeps the last picture between presents. A new one (first
// use, resize) is painted black whole first; repainted tells so.
SDL_Surface* framebuffer(bool& repainted) {
  SDL_Surface* surface = SDL_GetWindowSurface(output.window);
  repainted = false;
  if (!surface || surface->w <= 0 || surface->h <= 0) return nullptr;
  if (surface->w != output.surfaceW || surface->h != output.surfaceH || surface != output.surface) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    output.surface = surface;
    output.surfaceW = surface->w;
    output.surfaceH = surface->h;
    output.shownValid = false;
    repainted = true;
  }
  return surface;
}

// The picture's rows that differ from what the framebuffer shows, as bands [first, end), told by
// the row signatures the drawing left (without them, every row). Most of a frame is the same as
// the one before, so only those rows are converted and sent.
struct Bands {
  int count = 0;
  int first[kMaxBands], end[kMaxBands];
};

Bands changedRows(const uint64_t* signatures, bool all) {
  Bands bands;
  for (int y = 0; y < sdl::kGameHeight; ++y) {
    if (!all && signatures[y] == output.shown[y]) continue;
    // Rows close together go in one band: fewer, larger updates.
    if (bands.count > 0 && y - bands.end[bands.count - 1] <= kBandGap) {
      bands.end[bands.count - 1] = y + 1;
    } else if (bands.count < kMaxBands) {
      bands.first[bands.count] = y;
      bands.end[bands.count] = y + 1;
      ++bands.count;
    } else {
      bands.end[bands.count - 1] = y + 1;
    }
  }
  return bands;
}

// Converts and scales the bands into the framebuffer; rects get the window areas they cover.
bool drawIntoFramebuffer(SDL_Surface* surface, const uint16_t* pixels, int pitch, const Bands& bands, SDL_Rect* rects) {
  const sdl::PictureRect r = sdl::pictureRect(surface->w, surface->h);
  for (int i = 0; i < bands.count; ++i) {
    const int top = sdl::firstOutputIndex(bands.first[i], r.h, sdl::kGameHeight);
    const int bottom = sdl::firstOutputIndex(bands.end[i], r.h, sdl::kGameHeight);
    rects[i] = {r.x, r.y + top, r.w, bottom - top};
  }
  const Uint32 format = surface->format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    for (int i = 0; i < bands.count; ++i)
      sdl::scaleToXrgb8888(pixels, pitch, surface->pixels, surface->pitch, r, bands.first[i], bands.end[i]);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return true;
  }
  // Any other framebuffer format: SDL converts (and scales) the whole picture.
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint16_t*>(pixels), sdl::kGameWidth,
                                                          sdl::kGameHeight, 16, pitch * 2, SDL_PIXELFORMAT_RGB565);
  if (!frame) return false;
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  const bool unscaled = r.w == sdl::kGameWidth && r.h == sdl::kGameHeight;
  const int result = unscaled ? SDL_BlitSurface(frame, nullptr, surface, &dst)
                              : SDL_BlitScaled(frame, nullptr, surface, &dst);
  SDL_FreeSurface(frame);
  return result == 0;
}

// What the target now holds: the rows the drawing's signatures tell, when they are known and it
// was drawn; otherwise the next picture is sent whole.
void rememberShown(const uint64_t* signatures, bool drawn) {
  output.shownValid = drawn && signatures;
  if (output.shownValid) std::copy(signatures, signatures + sdl::kGameHeight, output.shown);
}

void showOnFramebuffer(const uint16_t* pixels, int pitch, const uint64_t* signatures, bool waitForRefresh) {
  bool repainted = false;
  SDL_Surface* surface = framebuffer(repainted);
  const Bands bands = changedRows(signatures, repainted || !output.shownValid || !signatures);
  SDL_Rect rects[kMaxBands];
  const bool drawn = surface && drawIntoFramebuffer(surface, pixels, pitch, bands, rects);
  rememberShown(signatures, drawn);
  if (waitForRefresh) output.pacer.wait();
  if (!surface) return;
  if (repainted || !drawn) {
    SDL_UpdateWindowSurface(output.window);
    sdl::windowSystemStirred();
  } else if (bands.count > 0) {
    SDL_UpdateWindowSurfaceRects(output.window, rects, bands.count);
    sdl::windowSystemStirred();
  }
}

// The picture in memory shared with the X server, as large as the picture's place in the window.
// A new one (first use, resize) gets the bars painted around it and is sent whole. Of the rows
// that changed, only the columns whose pixels differ from the picture the image holds are
// converted and sent: most changes (the pointer, a digit) are narrow.
struct XPictureTarget {
  int outW = 0, outH = 0;       // the output the bars were painted for
  std::vector<uint16_t> shown;  // the 800 x 600 picture the image holds
  sdl::PictureRect rect() const { return sdl::pictureRect(outW, outH); }
};
XPictureTarget xTarget;

// The columns [left, right) of rows [first, end) where the picture differs from what was shown,
// which takes them on; left == right when none does.
void differingColumns(const uint16_t* pixels, int pitch, int first, int end, int& left, int& right) {
  left = sdl::kGameWidth;
  right = 0;
  for (int y = first; y < end; ++y) {
    const uint16_t* now = pixels + static_cast<ptrdiff_t>(y) * pitch;
    uint16_t* was = xTarget.shown.data() + static_cast<ptrdiff_t>(y) * sdl::kGameWidth;
    if (std::memcmp(now, was, sdl::kGameWidth * sizeof(uint16_t)) == 0) continue;
    int l = 0, r = sdl::kGameWidth;
    while (now[l] == was[l]) ++l;
    while (now[r - 1] == was[r - 1]) --r;
    left = std::min(left, l);
    right = std::max(right, r);
    std::memcpy(was + l, now + l, static_cast<size_t>(r - l) * sizeof(uint16_t));
  }
  if (left >= right) left = right = 0;
}

void showOnXPicture(const uint16_t* pixels, int pitch, const uint64_t* signatures, bool waitForRefresh) {
  int outW = 0, outH = 0;
  SDL_GetWindowSizeInPixels(output.window, &outW, &outH);
  const sdl::PictureRect r = sdl::pictureRect(outW, outH);
  int pitchBytes = 0;
  bool fresh = false;
  uint32_t* rows = sdl::xPictureRows(r.w, r.h, pitchBytes, fresh);
  const bool moved = outW != xTarget.outW || outH != xTarget.outH;
  const bool whole = moved || fresh || !output.shownValid || !signatures;
  const Bands bands = changedRows(signatures, whole);
  int top[kMaxBands], bottom[kMaxBands], left[kMaxBands], right[kMaxBands];
  int sent = 0;
  if (rows) {
    xTarget.shown.resize(static_cast<size_t>(sdl::kGameWidth) * sdl::kGameHeight);
    const sdl::PictureRect inImage{0, 0, r.w, r.h};
    for (int i = 0; i < bands.count; ++i) {
      int first = 0, end = sdl::kGameWidth;
      if (whole) {
        for (int y = bands.first[i]; y < bands.end[i]; ++y)
          std::memcpy(xTarget.shown.data() + static_cast<ptrdiff_t>(y) * sdl::kGameWidth,
                      pixels + static_cast<ptrdiff_t>(y) * pitch, sdl::kGameWidth * sizeof(uint16_t));
      } else {
        differingColumns(pixels, pitch, bands.first[i], bands.end[i], first, end);
        if (first == end) continue;  // drawn again alike
      }
      sdl::scaleToXrgb8888(pixels, pitch, rows, pitchBytes, inImage, bands.first[i], bands.end[i], first, end);
      top[sent] = sdl::firstOutputIndex(bands.first[i], r.h, sdl::kGameHeight);
      bottom[sent] = sdl::firstOutputIndex(bands.end[i], r.h, sdl::kGameHeight);
      left[sent] = sdl::firstOutputIndex(first, r.w, sdl::kGameWidth);
      right[sent] = sdl::firstOutputIndex(end, r.w, sdl::kGameWidth);
      ++sent;
    }
  }
  rememberShown(signatures, rows != nullptr);
  // Sent first, then held to the period: the server has the whole period to read the rows and
  // say so before the next picture is written over them.
  if (rows) {
    if (moved || fresh) {
      sdl::paintXPictureBars(outW, outH, r);
      xTarget.outW = outW;
      xTarget.outH = outH;
    }
    sdl::putXPicture(r, top, bottom, left, right, sent);
  }
  if (waitForRefresh) output.pacer.wait();
}

// The window shown again as it was: bars and the whole picture the image holds.
void redrawXPicture() {
  int outW = 0, outH = 0;
  SDL_GetWindowSizeInPixels(output.window, &outW, &outH);
  if (outW != xTarget.outW || outH != xTarget.outH) {
    output.shownValid = false;  // the next picture is made for the new size
    return;
  }
  const sdl::PictureRect r = xTarget.rect();
  sdl::paintXPictureBars(outW, outH, r);
  const int top = 0, bottom = r.h, left = 0, right = r.w;
  sdl::putXPicture(r, &top, &bottom, &left, &right, 1);
}

// Black everywhere: before the first picture and after the game has given the screen back.
void clearScreen() {
  if (output.path == Path::Renderer) {
    const std::vector<uint16_t> black(static_cast<size_t>(sdl::kGameWidth) * sdl::kGameHeight, 0);
    SDL_UpdateTexture(output.texture, nullptr, black.data(), sdl::kGameWidth * 2);
  } else if (output.path == Path::XPicture) {
    int pitchBytes = 0;
    bool fresh = false;
    const sdl::PictureRect r = xTarget.rect();
    if (uint32_t* rows = sdl::xPictureRows(r.w, r.h, pitchBytes, fresh))
      std::memset(rows, 0, static_cast<size_t>(pitchBytes) * static_cast<size_t>(r.h));
    output.shownValid = false;
  } else if (SDL_Surface* surface = SDL_GetWindowSurface(output.window)) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    output.shownValid = false;
  }
}

}  // namespace

namespace sdl {

bool attachScreen(SDL_Window* window) {
  detachScreen();
  output.window = window;
  const int refresh = refreshRateOf(window);
  output.periodNs = 1000000000 / (refresh > 0 ? refresh : 60);
  output.pacer.setPeriod(output.periodNs);
  output.vsync = VsyncCheck{};
  // A fine timer slack lets the pacer's sleep end close to its time.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
  if (refresh > 0 && tryRenderer(window)) {
    output.path = Path::Renderer;
    output.paced = false;
  } else if (sdl::attachXPicture(window)) {
    output.path = Path::XPicture;
    output.paced = true;
    xTarget = XPictureTarget{};
    output.shownValid = false;
  } else {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window)) return false;
    output.path = Path::Framebuffer;
    output.paced = true;
  }
  clearScreen();
  return true;
}

void redrawScreen() {
  if (output.path == Path::Renderer) {
    presentWithRenderer();
  } else if (output.path == Path::XPicture) {
    redrawXPicture();
  } else if (output.path == Path::Framebuffer) {
    bool repainted = false;
    if (framebuffer(repainted)) SDL_UpdateWindowSurface(output.window);
    // The window system may show the window only after this; the next picture is sent whole.
    output.shownValid = false;
  }
}

void detachScreen() {
  sdl::detachXPicture();
  if (output.texture) SDL_DestroyTexture(output.texture);
  if (output.renderer) SDL_DestroyRenderer(output.renderer);
  output = Screen{};
}

}  // namespace sdl

namespace platform::backend::screen {

using platform::screen::height;
using platform::screen::width;

bool open() { return output.path != Path::None; }

void close() {
  if (output.path == Path::None) return;
  clearScreen();
  sdl::redrawScreen();
}

void show(const uint16_t* pixels, int pitch, const uint64_t* rowSignatures, bool waitForRefresh) {
  if (output.path == Path::None || !pixels || pitch < width) {
    if (waitForRefresh) output.pacer.wait();  // nothing to show on, but the frame still takes its time
    return;
  }
  if (output.path == Path::Renderer)
    showOnRenderer(pixels, pitch, waitForRefresh);
  else if (output.path == Path::XPicture)
    showOnXPicture(pixels, pitch, rowSignatures, waitForRefresh);
  else
    showOnFramebuffer(pixels, pitch, rowSignatures, waitForRefresh);
}

bool inForeground() { return sdl::isForeground(); }

}  // namespace platform::backend::screen
