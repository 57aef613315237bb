// Message boxes and the trace line. A box is shown over the game window: a window covering the
// screen steps aside while the box is up, and the window takes the focus back after (which the
// game does not count as having been in the background). Without a display the text goes to
// standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dialog.h"
#include "platform/clock.h"
#include "platform/sdl/backend.h"
#include "platform/trace.h"

namespace platform {

void messageBox(bool ownedByWindow, const char* text, const char* caption) {
  if (!text) text = "";
  if (!caption) caption = "";
  SDL_Window* window = sdl::gameWindow();
  const bool shown = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
  // A window covering the screen would hide the box: it goes down to an icon meanwhile.
  const bool stepAside = shown && sdl::coversScreen();
  if (stepAside) SDL_MinimizeWindow(window);
  const int result = SDL_ShowSimpleMessageBox(0, caption, text, ownedByWindow ? window : nullptr);
  sdl::focusLentToDialog();
  if (shown) {
    SDL_PumpEvents();  // SDL learns that the window went down to an icon, or it will not restore it
    if (stepAside) SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    sdl::redrawScreen();
  }
  if (result != 0) std::fprintf(stderr, "%s%s%s\n", caption, *caption ? ": " : "", text);
}

void traceEvent(const std::string& line) {
  static const bool on = [] {
    const char* value = std::getenv("QUORIX_TRACE");
    return value && std::strcmp(value, "1") == 0;
  }();
  if (on) std::fprintf(stderr, "[%u] %s\n", tickCount(), line.c_str());
}

}  // namespace platform
