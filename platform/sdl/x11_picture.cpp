// The game window's picture held in memory shared with the X server (MIT-SHM), only as large as
// the picture itself: the bars around it are painted by the server. Changed rows are sent
// without waiting for the server's answer; the server says when it has read them (a completion
// event, which the event pump takes in), and only a picture written before it has said so waits.
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <algorithm>
#include <cstdint>

#include "platform/sdl/backend.h"

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
struct Picture {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  int w = 0, h = 0;
  unsigned long lastPut = 0;  // the request that last sent rows, 0: none outstanding
  int completion = 0;         // the type of the server's event saying it has read them
};

Picture picture;
bool attachFailed = false;

int noteAttachError(Display*, XErrorEvent*) {
  attachFailed = true;
  return 0;
}

void dropImage() {
  if (!picture.image) return;
  XShmDetach(picture.display, &picture.segment);
  XSync(picture.display, False);  // the server lets go of the memory before it goes
  shmdt(picture.segment.shmaddr);
  picture.image->data = nullptr;
  XDestroyImage(picture.image);
  picture.image = nullptr;
  picture.w = picture.h = 0;
  picture.lastPut = 0;
}

// An image of w x h in a new segment the server has attached; false when the server cannot
// take one (a display on another machine), the memory is not there, or its pixels are not
// 32-bit XRGB.
bool makeImage(int w, int h) {
  XImage* image = XShmCreateImage(picture.display, picture.visual, static_cast<unsigned>(picture.depth), ZPixmap,
                                  nullptr, &picture.segment, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (!image) return false;
  if (image->bits_per_pixel != 32 || image->byte_order != (SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst)) {
    XDestroyImage(image);
    return false;
  }
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h);
  picture.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (picture.segment.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  void* attachedAt = shmat(picture.segment.shmid, nullptr, 0);
  if (reinterpret_cast<intptr_t>(attachedAt) == -1) {
    shmctl(picture.segment.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    return false;
  }
  picture.segment.shmaddr = static_cast<char*>(attachedAt);
  picture.segment.readOnly = False;
  image->data = picture.segment.shmaddr;
  XSync(picture.display, False);
  attachFailed = false;
  XErrorHandler previous = XSetErrorHandler(noteAttachError);
  const Status attached = XShmAttach(picture.display, &picture.segment);
  XSync(picture.display, False);
  XSetErrorHandler(previous);
  // Marked for removal now: the segment goes once both sides have let go, however the game ends.
  shmctl(picture.segment.shmid, IPC_RMID, nullptr);
  if (!attached || attachFailed) {
    shmdt(picture.segment.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  picture.image = image;
  picture.w = w;
  picture.h = h;
  picture.lastPut = 0;
  sdl::windowSystemStirred();
  return true;
}
#endif

}  // namespace

namespace sdl {

#if defined(SDL_VIDEO_DRIVER_X11)

bool attachXPicture(SDL_Window* window) {
  detachXPicture();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  if (!XShmQueryExtension(display)) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return false;
  const Visual* v = attributes.visual;
  // Pixels as 8-bit red, green and blue: a true-colour visual, or a direct-colour one (Xvfb's),
  // whose default colour map leaves each value as it is.
  if (!v || (v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xff0000 ||
      v->green_mask != 0xff00 || v->blue_mask != 0xff)
    return false;
  picture.display = display;
  picture.window = info.info.x11.window;
  picture.visual = attributes.visual;
  picture.depth = attributes.depth;
  picture.completion = XShmGetEventBase(display) + ShmCompletion;
  picture.gc = XCreateGC(display, picture.window, 0, nullptr);
  XSetForeground(display, picture.gc, 0);  // black in an XRGB visual
  // One image the server attaches, to know now whether it can.
  if (!makeImage(1, 1)) {
    detachXPicture();
    return false;
  }
  return true;
}

void detachXPicture() {
  if (!picture.display) return;
  dropImage();
  if (picture.gc) XFreeGC(picture.display, picture.gc);
  picture = Picture{};
}

uint32_t* xPictureRows(int w, int h, int& pitchBytes, bool& fresh) {
  fresh = false;
  if (!picture.display || w <= 0 || h <= 0) return nullptr;
  if (w != picture.w || h != picture.h) {
    dropImage();
    if (!makeImage(w, h)) return nullptr;
    fresh = true;
  } else if (picture.lastPut != 0 && LastKnownRequestProcessed(picture.display) < picture.lastPut) {
    // The server has not said it has read the rows sent last: ask it, and wait.
    XSync(picture.display, False);
    windowSystemStirred();
  }
  picture.lastPut = 0;
  pitchBytes = picture.image->bytes_per_line;
  return reinterpret_cast<uint32_t*>(picture.image->data);
}

void putXPicture(const PictureRect& rect, const int* top, const int* bottom, const int* left, const int* right,
                 int count) {
  if (!picture.image || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    const int first = std::max(top[i], 0), end = std::min(bottom[i], picture.h);
    const int from = std::max(left[i], 0), to = std::min(right[i], picture.w);
    if (first >= end || from >= to) continue;
    XShmPutImage(picture.display, picture.window, picture.gc, picture.image, from, first, rect.x + from, rect.y + first,
                 static_cast<unsigned>(to - from), static_cast<unsigned>(end - first), True);
    picture.lastPut = NextRequest(picture.display) - 1;
  }
  XFlush(picture.display);
}

bool takeXPictureCompletions() {
  if (!picture.display) return false;
  XEvent event;
  bool taken = false;
  while (XCheckTypedEvent(picture.display, picture.completion, &event)) taken = true;
  return taken;
}

void paintXPictureBars(int outW, int outH, const PictureRect& rect) {
  if (!picture.display) return;
  const auto fill = [](int x, int y, int w, int h) {
    if (w > 0 && h > 0)
      XFillRectangle(picture.display, picture.window, picture.gc, x, y, static_cast<unsigned>(w),
                     static_cast<unsigned>(h));
  };
  fill(0, 0, outW, rect.y);
  fill(0, rect.y + rect.h, outW, outH - rect.y - rect.h);
  fill(0, rect.y, rect.x, rect.h);
  fill(rect.x + rect.w, rect.y, outW - rect.x - rect.w, rect.h);
  XFlush(picture.display);
}

#else

bool attachXPicture(SDL_Window*) { return false; }
void detachXPicture() {}
uint32_t* xPictureRows(int, int, int&, bool& fresh) {
  fresh = false;
  return nullptr;
}
void putXPicture(const PictureRect&, const int*, const int*, const int*, const int*, int) {}
bool takeXPictureCompletions() { return false; }
void paintXPictureBars(int, int, const PictureRect&) {}

#endif

}  // namespace sdl
