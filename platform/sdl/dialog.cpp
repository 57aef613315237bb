// Message boxes and the trace line. A box is shown over the game window: a window covering the
// screen steps aside while the box is up, and the window takes the focus back after (which the
// game does not count as having been in the background). Without a display the text goes to
// standard error.
//
// The box itself is shown by a process of its own (the game program again, told so by its
// environment), while this one keeps listening: a request to end the game (SIGTERM, the window
// closed) takes the box down at once and is then handled as usual, and no further box is shown.
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/journal/backend.h"
#include "platform/sdl/backend.h"
#include "platform/trace.h"

extern char** environ;

namespace {

constexpr char kCaptionVariable[] = "QUORIX_MESSAGE_BOX_CAPTION";
constexpr char kTextVariable[] = "QUORIX_MESSAGE_BOX_TEXT";
constexpr char kParentVariable[] = "QUORIX_MESSAGE_BOX_PARENT";

std::vector<std::string> boxProgram;  // empty: boxes are shown in this process
bool ending = false;                  // the game is being ended: no more boxes

// A request to end the game is waiting in SDL's queue (left there for the window to handle).
bool endRequested() {
  SDL_PumpEvents();
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
  SDL_Window* window = sdl::gameWindow();
  if (!window) return false;
  SDL_Event events[64];
  const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < n; ++i)
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE && events[i].window.windowID == SDL_GetWindowID(window))
      return true;
  return false;
}

// Shows the box in its own process and waits for it, or for a request to end the game. Returns
// SDL's answer as the box process gave it (0 shown and closed), or -1 when it could not be shown.
int showApart(const char* caption, const char* text) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QUORIX_MESSAGE_BOX_", 19) != 0) env.emplace_back(*e);
  env.push_back(std::string(kCaptionVariable) + "=" + caption);
  env.push_back(std::string(kTextVariable) + "=" + text);
  env.push_back(std::string(kParentVariable) + "=" + std::to_string(getpid()));
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (std::string& a : boxProgram) argv.push_back(a.data());
  argv.push_back(nullptr);

  // In a process group of its own, so that whatever it starts goes down with it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return -1;

  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (r < 0 && errno != EINTR) return -1;
    if (endRequested()) {
      platform::traceEvent("message box taken down: the game is ending");
      ending = true;
      kill(-pid, SIGKILL);  // SDL in the box process would take SIGTERM as one more event
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return 0;
    }
    SDL_Delay(20);
  }
}

}  // namespace

namespace sdl {

void showMessageBoxesApart(std::vector<std::string> program) { boxProgram = std::move(program); }

int runMessageBoxProcess() {
  const char* caption = std::getenv(kCaptionVariable);
  const char* text = std::getenv(kTextVariable);
  const char* parent = std::getenv(kParentVariable);
  if (!caption || !text) return -1;
  // The box goes when the game does, however the game ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (parent && std::atol(parent) != static_cast<long>(getppid())) return 1;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  const int shown = SDL_ShowSimpleMessageBox(0, caption, text, nullptr);
  SDL_Quit();
  return shown == 0 ? 0 : 1;
}

}  // namespace sdl

namespace platform::backend {

void messageBox(bool ownedByWindow, const char* text, const char* caption) {
  if (!text) text = "";
  if (!caption) caption = "";
  if (ending) {
    std::fprintf(stderr, "%s%s%s\n", caption, *caption ? ": " : "", text);
    return;
  }
  SDL_Window* window = sdl::gameWindow();
  const bool shown = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
  // A window covering the screen would hide the box: it goes down to an icon meanwhile.
  const bool stepAside = shown && sdl::coversScreen();
  if (stepAside) SDL_MinimizeWindow(window);
  int result = boxProgram.empty() ? -1 : showApart(caption, text);
  if (result < 0) result = SDL_ShowSimpleMessageBox(0, caption, text, ownedByWindow ? window : nullptr);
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

void traceEvent(const std::string& line) { traceAt(tickCount(), line); }

void traceAt(uint32_t tick, const std::string& line) {
  static const bool on = [] {
    const char* value = std::getenv("QUORIX_TRACE");
    return value && std::strcmp(value, "1") == 0;
  }();
  if (on) std::fprintf(stderr, "[%u] %s\n", tick, line.c_str());
}

}  // namespace platform::backend
