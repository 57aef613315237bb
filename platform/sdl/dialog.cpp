// Message boxes and the trace line. A box owned by the game window is shown over it: the window
// steps aside while the box is up and takes the screen and the focus back after. Without a
// display the text goes to standard error.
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
  SDL_Window* owner = ownedByWindow ? sdl::gameWindow() : nullptr;
  SDL_Window* window = sdl::gameWindow();
  const bool stepAside = window && sdl::coversScreen() && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
  if (stepAside) SDL_MinimizeWindow(window);
  const int shown = SDL_ShowSimpleMessageBox(0, caption, text, owner);
  sdl::focusLentToDialog();
  if (stepAside) {
    SDL_PumpEvents();  // SDL learns that the window went down to an icon, or it will not restore it
    SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    sdl::redrawScreen();
  }
  if (shown != 0) std::fprintf(stderr, "%s%s%s\n", caption, *caption ? ": " : "", text);
}

void traceEvent(const std::string& line) {
  static const bool on = [] {
    const char* value = std::getenv("QUORIX_TRACE");
    return value && std::strcmp(value, "1") == 0;
  }();
  if (on) std::fprintf(stderr, "[%u] %s\n", tickCount(), line.c_str());
}

}  // namespace platform
