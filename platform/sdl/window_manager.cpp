// Whether a window manager looks after the game window's display. Without one, nobody answers a
// request for full screen, and SDL waits a while for that answer each time it asks; the window
// then covers the screen by its own size and place alone.
#include <SDL_syswm.h>
#include <poll.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include "platform/sdl/backend.h"

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
bool badWindow = false;

int noteError(Display*, XErrorEvent*) {
  badWindow = true;
  return 0;
}

// The window a window manager names as its check window in the property `check` of `window`;
// None when the property is not there.
Window checkWindowOf(Display* display, Window window, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = None;
  if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data)
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return named;
}

// A running EWMH window manager names a check window on the root window, and that window names
// itself; a manager that has gone leaves a name that no longer holds.
bool x11WindowManagerRuns(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  const Window named = checkWindowOf(display, DefaultRootWindow(display), check);
  if (named == None) return false;
  XSync(display, False);
  badWindow = false;
  XErrorHandler previous = XSetErrorHandler(noteError);
  const Window self = checkWindowOf(display, named, check);
  XSync(display, False);
  XSetErrorHandler(previous);
  return !badWindow && self == named;
}
#endif

}  // namespace

namespace sdl {

bool windowManagerRuns(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info)) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return x11WindowManagerRuns(info.info.x11.display);
#endif
  return true;  // elsewhere the compositor is the window manager
}

bool windowSystemQuiet(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  static SDL_Window* known = nullptr;
  static Display* display = nullptr;
  if (window != known) {
    known = window;
    display = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
      display = info.info.x11.display;
  }
  if (!display) return false;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  if (QLength(display) == 0 && poll(&connection, 1, 0) == 0) return true;
  // Most often what came is the server saying it has read the picture's rows: that alone is no
  // reason for the whole pump.
  return takeXPictureCompletions() && QLength(display) == 0 && poll(&connection, 1, 0) == 0;
#else
  (void)window;
  return false;
#endif
}

}  // namespace sdl
