// The game window and its message queue on SDL. SDL's events are turned into the game's
// messages when the queue is looked at (peekMessage, waitMessage) and join the messages the game
// posts itself, in arrival order. The window covers the screen (a borderless window of the
// desktop's size, asked to be full screen too); Alt+Enter switches to an 800 x 600 window and
// back without the game knowing. Focus is activation: losing it takes the keyboard device and the
// display surfaces away, except while one of our own message boxes borrows it.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/message_queue.h"
#include "platform/common/screen.h"
#include "platform/journal/backend.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/keymap.h"
#include "platform/sdl/letterbox.h"
#include "platform/sdl/window_size.h"
#include "platform/trace.h"
#include "platform/window.h"

using platform::Message;
using platform::MessageType;

namespace {

struct WindowState {
  SDL_Window* window = nullptr;
  bool alive = false;  // false from the moment destruction starts
  platform::WindowProc proc = nullptr;
  bool foreground = false;
  bool coversScreen = true;
  bool managed = true;  // a window manager runs, so full screen is worth asking for
  // One of our own message boxes had the focus; until lentUntil it is on its way back.
  bool focusLent = false;
  uint32_t lentUntil = 0;
  platform::MessageQueue queue;
  // What keys are for (as the game says), the player's controls, and what each key went down as.
  platform::KeyContext context = platform::KeyContext::Menu;
  sdl::Controls controls = sdl::defaultControls();
  uint32_t keyDownAs[SDL_NUM_SCANCODES] = {};
  std::string typedName;  // the name being typed, while one is
  // The pointer has not moved since the window was shown: the game sees it at the top-left
  // corner, not over whatever the desktop left under it. pointerOrigin is where it stood.
  // The window of Alt+Enter: as the player last left it (size, place, maximised), kept in a file
  // when it changes; moved says the window system changed it since the last look.
  sdl::WindowPlace place;
  bool placeChanged = false;
  bool moved = false;
  // What the player's settings files held that could not be used, to be told once the window shows.
  std::vector<std::string> settingsProblems;
  bool pointerStill = true;
  bool pointerOriginKnown = false;
  int pointerOriginX = 0, pointerOriginY = 0;
};

WindowState windowState;
void (*foregroundListener)(bool) = nullptr;
// The longest name the game takes.
constexpr size_t kMaxNameLength = 12;
bool windowFailed = false;  // outlives the window state, which a new window starts afresh
bool tellProblemsOnScreen = false;
// The most lines of the settings' problems one box shows; all of them go to standard error.
constexpr size_t kProblemsShown = 12;

// How long the window manager gets to give the focus back after one of our message boxes.
constexpr uint32_t kFocusLoanMs = 1000;

int displayOfWindow() {
  const int index = windowState.window ? SDL_GetWindowDisplayIndex(windowState.window) : 0;
  return index < 0 ? 0 : index;
}

// Activation: sent straight to the window procedure when the game itself asked for it
// (showWindow), queued when it comes from the window system.
void setForeground(bool on, bool send) {
  if (windowState.foreground == on) return;
  windowState.foreground = on;
  if (foregroundListener) foregroundListener(on);
  if (!on) {
    platform::unclaimKeyboard();
    platform::loseDisplaySurfaces();
  }
  const Message message{MessageType::ActivateApp, on ? 1u : 0u, 0};
  if (send && windowState.proc)
    windowState.proc(message);
  else
    windowState.queue.post(message);
}

void postClose() {
  windowState.queue.postClose();  // a window event and a quit together make one
}

// Covering the screen: a borderless window of the display's size at its origin, also asked to be
// full screen, for a window manager that would otherwise keep it below its panels or place it by
// its old frame. Without a window manager nobody would answer that request, so it is not made
// (SDL would wait for the answer) and the geometry does it.
void coverScreen() {
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(displayOfWindow(), &bounds) != 0) return;
  SDL_SetWindowBordered(windowState.window, SDL_FALSE);
  SDL_SetWindowSize(windowState.window, bounds.w, bounds.h);
  SDL_SetWindowPosition(windowState.window, bounds.x, bounds.y);
  if (windowState.managed) SDL_SetWindowFullscreen(windowState.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The usable areas of the screens (without the desktop's panels), the first the main one.
std::vector<sdl::ScreenArea> screenAreas() {
  std::vector<sdl::ScreenArea> areas;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0) areas.push_back({r.x, r.y, r.w, r.h});
  }
  return areas;
}

// The window the player last made it (800 x 600 centred at first), with a frame, at its place and
// maximised if it was, fitted onto the screens there are now; the player may resize and maximise
// it, and the picture is scaled to fit.
void becomeWindow() {
  const int display = displayOfWindow();
  SDL_SetWindowFullscreen(windowState.window, 0);
  SDL_SetWindowBordered(windowState.window, SDL_TRUE);
  SDL_SetWindowResizable(windowState.window, SDL_TRUE);
  SDL_SetWindowMinimumSize(windowState.window, sdl::kSmallestWindowSize.width, sdl::kSmallestWindowSize.height);
  // A window manager puts its frame around the window a moment later, and the place kept is the
  // picture's: the frame's size is waited for (a fifth of a second at most).
  sdl::FrameSize frame;
  for (int tries = 0; windowState.managed && tries < 20; ++tries) {
    SDL_PumpEvents();
    if (SDL_GetWindowBordersSize(windowState.window, &frame.top, &frame.left, &frame.bottom, &frame.right) == 0 &&
        frame.top + frame.left + frame.bottom + frame.right > 0)
      break;
    frame = {};
    SDL_Delay(10);
  }
  const sdl::WindowPlace fitted = sdl::fittedOnto(windowState.place, screenAreas(), frame);
  SDL_SetWindowSize(windowState.window, fitted.size.width, fitted.size.height);
  if (fitted.placed)
    SDL_SetWindowPosition(windowState.window, fitted.x, fitted.y);
  else
    SDL_SetWindowPosition(windowState.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  if (fitted.maximized) SDL_MaximizeWindow(windowState.window);
  windowState.moved = false;
}

void keepWindowPlace() {
  if (!windowState.placeChanged) return;
  windowState.placeChanged = false;
  if (!sdl::writeWindowPlace(sdl::kWindowSizeFile, windowState.place))
    std::fprintf(stderr, "Quorix: cannot keep the window's size and place in %s\n", sdl::kWindowSizeFile);
}

// After the window system has moved, resized, maximised or restored the window: where it stands
// now, once a batch of events is through (a maximised window's size comes before its state). A
// maximised window keeps the size and place it had before, for when it is restored.
void noteWindowPlace() {
  if (!windowState.moved) return;
  windowState.moved = false;
  if (!windowState.window || windowState.coversScreen) return;
  const Uint32 flags = SDL_GetWindowFlags(windowState.window);
  if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_HIDDEN)) return;
  sdl::WindowPlace place = windowState.place;
  place.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  if (!place.maximized) {
    int w = 0, h = 0;
    SDL_GetWindowSize(windowState.window, &w, &h);
    if (w >= sdl::kSmallestWindowSize.width && h >= sdl::kSmallestWindowSize.height) place.size = {w, h};
    place.placed = true;
    SDL_GetWindowPosition(windowState.window, &place.x, &place.y);
  }
  if (place == windowState.place) return;
  windowState.place = place;
  windowState.placeChanged = true;
}

// Alt+Enter: from covering the screen to the window, and back.
void toggleWindowed() {
  if (!windowState.window) return;
  if (windowState.coversScreen) {
    becomeWindow();
  } else {
    noteWindowPlace();
    keepWindowPlace();
    coverScreen();
  }
  windowState.coversScreen = !windowState.coversScreen;
  SDL_RaiseWindow(windowState.window);
  sdl::redrawScreen();
}

int32_t gamePointParam(int windowX, int windowY) {
  int winW, winH, outW, outH;
  sdl::windowSizes(winW, winH, outW, outH);
  const sdl::GamePoint p = sdl::toGame(windowX, windowY, winW, winH, outW, outH);
  return static_cast<int32_t>(static_cast<uint32_t>(p.x) | static_cast<uint32_t>(p.y) << 16);
}

// Keeps the name being typed as the key messages that reach the game type it.
void followNameEntry(uint32_t virtualKey) {
  if (windowState.context != platform::KeyContext::NameEntry) return;
  if (virtualKey == vk::Back) {
    if (!windowState.typedName.empty()) windowState.typedName.pop_back();
  } else if (windowState.typedName.size() < kMaxNameLength &&
             (virtualKey == vk::Space || (virtualKey >= vk::Digit0 && virtualKey <= vk::Digit0 + 9) ||
              (virtualKey >= vk::LetterA && virtualKey <= vk::LetterA + 25))) {
    windowState.typedName.push_back(static_cast<char>(virtualKey));
  }
}

void queueKey(bool down, uint32_t virtualKey) {
  if (down) followNameEntry(virtualKey);
  windowState.queue.post({down ? MessageType::KeyDown : MessageType::KeyUp, virtualKey, 0});
}

void keyEvent(const SDL_KeyboardEvent& key) {
  const bool down = key.type == SDL_KEYDOWN;
  const SDL_Scancode scancode = key.keysym.scancode;
  // A key of the player's controls stands for its action's key, except while a name is typed;
  // a key released stands for what it stood for when it went down.
  uint32_t virtualKey = sdl::virtualKeyFor(key.keysym.sym, scancode);
  int deviceKey = sdl::deviceKeyFor(scancode);
  sdl::Action action;
  if (windowState.context != platform::KeyContext::NameEntry &&
      sdl::actionForKey(windowState.controls, scancode, action)) {
    virtualKey = sdl::actionVirtualKey(action);
    deviceKey = sdl::actionDeviceKey(action);
  }
  if (scancode >= 0 && scancode < SDL_NUM_SCANCODES) {
    if (down) {
      windowState.keyDownAs[scancode] = virtualKey;
    } else if (windowState.keyDownAs[scancode] != 0) {
      virtualKey = windowState.keyDownAs[scancode];
      windowState.keyDownAs[scancode] = 0;
    }
  }
  sdl::holdDeviceKey(scancode, deviceKey, down);
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  if (alt && (key.keysym.scancode == SDL_SCANCODE_RETURN || key.keysym.scancode == SDL_SCANCODE_KP_ENTER)) {
    if (down && !key.repeat) toggleWindowed();
    return;
  }
  if (alt && down && key.keysym.scancode == SDL_SCANCODE_F4) {
    postClose();
    return;
  }
  // With Alt held (and Alt itself) a key is the system's, as menu keys are, not the game's.
  if (virtualKey == 0 || alt || virtualKey == 0x12) {
    windowState.queue.post({MessageType::Other, virtualKey, 0});
    return;
  }
  queueKey(down, virtualKey);
}

// The focus moving to one of our own message boxes and back is not another application becoming
// active: while the focus is lent, the window manager's comings and goings of it change nothing.
void focusEvent(bool gained) {
  platform::traceEvent(std::string("window focus ") + (gained ? "gained" : "lost") +
                       (windowState.focusLent ? " (lent)" : ""));
  if (!windowState.focusLent) setForeground(gained, false);
}

// When the loan is over, the game is active again if the focus is back with it, and not if the
// player went elsewhere meanwhile.
void endFocusLoan() {
  if (!windowState.focusLent || static_cast<int32_t>(SDL_GetTicks() - windowState.lentUntil) < 0) return;
  windowState.focusLent = false;
  if (windowState.window) setForeground(SDL_GetKeyboardFocus() == windowState.window, false);
}

void windowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: focusEvent(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: focusEvent(false); break;
    case SDL_WINDOWEVENT_CLOSE: postClose(); break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_MAXIMIZED: windowState.moved = true; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      windowState.moved = true;
      platform::traceEvent("window drawn again");
      sdl::redrawScreen();
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      windowState.moved = true;
      platform::traceEvent("window drawn again");
      sdl::redrawScreen();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      platform::traceEvent("window drawn again");
      sdl::redrawScreen();
      break;
    default: break;
  }
}

// A motion event is also sent when the window merely appears under the pointer; only a pointer
// that stands elsewhere than at the first event has really moved. A click is the player's own.
void pointerEvent(int windowX, int windowY, bool clicked) {
  if (!windowState.pointerStill) return;
  if (!clicked && !windowState.pointerOriginKnown) {
    windowState.pointerOriginKnown = true;
    windowState.pointerOriginX = windowX;
    windowState.pointerOriginY = windowY;
    return;
  }
  if (clicked || windowX != windowState.pointerOriginX || windowY != windowState.pointerOriginY)
    windowState.pointerStill = false;
}

void handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      if (windowState.alive) sdl::gamepadEvent(event);
      break;
    case SDL_MOUSEMOTION: pointerEvent(event.motion.x, event.motion.y, false); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: keyEvent(event.key); break;
    case SDL_MOUSEBUTTONDOWN:
      pointerEvent(event.button.x, event.button.y, true);
      if (event.button.button == SDL_BUTTON_LEFT)
        windowState.queue.post({MessageType::LeftButtonDown, 0, gamePointParam(event.button.x, event.button.y)});
      else if (event.button.button == SDL_BUTTON_RIGHT)
        windowState.queue.post({MessageType::RightButtonDown, 0, gamePointParam(event.button.x, event.button.y)});
      break;
    case SDL_WINDOWEVENT:
      if (windowState.window && event.window.windowID == SDL_GetWindowID(windowState.window)) windowEvent(event.window);
      break;
    case SDL_QUIT:
      if (windowState.alive) postClose();
      break;
    default: break;
  }
}

bool makeWindow(const char* title, platform::WindowProc proc);

// SDL's pump reads the window system, every open controller and new devices, and does work of
// its own on a timer (a focus change it holds back a moment, the screen saver). Most frames
// nothing has come: then only the window system's connection is looked at, and only what SDL
// already holds is taken. The whole pump runs when the connection has something or the screen
// has just waited on it, for a while after anything came (a focus change held back), at least
// every kFullPumpMs, and every frame while a controller is open.
constexpr Uint32 kFullPumpMs = 100;
constexpr Uint32 kBusyAfterEventMs = 500;

struct Pump {
  Uint32 lastFull = 0;
  Uint32 lastEvent = 0;
  bool stirred = true;
} pump;

void pumpEvents() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  const Uint32 now = SDL_GetTicks();
  const bool quiet = !pump.stirred && now - pump.lastFull < kFullPumpMs && now - pump.lastEvent >= kBusyAfterEventMs &&
                     !sdl::gamepadOpen() && sdl::windowSystemQuiet(windowState.window);
  SDL_Event event;
  if (quiet) {
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      pump.lastEvent = now;
      handleEvent(event);
    }
  } else {
    pump.lastFull = now;
    pump.stirred = false;
    while (SDL_PollEvent(&event)) {
      pump.lastEvent = now;
      handleEvent(event);
    }
  }
  noteWindowPlace();
  endFocusLoan();
  sdl::keepSoundOutput();
}

}  // namespace

namespace sdl {

SDL_Window* gameWindow() { return windowState.window; }
bool isForeground() { return windowState.foreground; }
void setForegroundListener(void (*listener)(bool)) { foregroundListener = listener; }
void windowSystemStirred() { pump.stirred = true; }
bool coversScreen() { return windowState.coversScreen; }
bool windowNeverMade() { return windowFailed; }
platform::KeyContext keyContext() { return windowState.context; }
const Controls& controls() { return windowState.controls; }
const std::string& typedName() { return windowState.typedName; }

void pressKey(int source, uint32_t virtualKey, int deviceKey, bool down) {
  holdDeviceKey(source, deviceKey, down);
  queueKey(down, virtualKey);
}

void tellSettingsProblemsOnScreen() { tellProblemsOnScreen = true; }

void focusLentToDialog() {
  if (!windowState.alive || !windowState.foreground) return;
  windowState.focusLent = true;
  windowState.lentUntil = SDL_GetTicks() + kFocusLoanMs;
}

void windowSizes(int& winW, int& winH, int& outW, int& outH) {
  winW = winH = outW = outH = 0;
  if (!windowState.window) return;
  SDL_GetWindowSize(windowState.window, &winW, &winH);
  SDL_GetWindowSizeInPixels(windowState.window, &outW, &outH);
}

}  // namespace sdl

namespace platform::backend {

bool createWindow(const char* title, WindowProc proc) {
  if (windowState.window) return false;
  windowFailed = !makeWindow(title, proc);
  return !windowFailed;
}

}  // namespace platform::backend

namespace {

// The player started the game from a menu, not a terminal: what the settings files held that
// could not be used is said in one box as the window shows, once.
void tellSettingsProblems() {
  if (!tellProblemsOnScreen || windowState.settingsProblems.empty()) return;
  std::string text = "Some of your settings cannot be used; the game plays with the defaults for these:\n";
  const std::vector<std::string>& problems = windowState.settingsProblems;
  for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i) text += "\n" + problems[i];
  if (problems.size() > kProblemsShown)
    text += "\n... and " + std::to_string(problems.size() - kProblemsShown) + " more (all on standard error)";
  windowState.settingsProblems.clear();
  platform::backend::messageBox(true, text.c_str(), "Quorix settings");
}

bool makeWindow(const char* title, platform::WindowProc proc) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "Quorix: no display: %s\n", SDL_GetError());
    return false;
  }
  // With no real display SDL falls back to drawing nowhere; a game nobody can see is no game.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    std::fprintf(stderr, "Quorix: no display to show the game on (is DISPLAY or WAYLAND_DISPLAY set?)\n");
    return false;
  }
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(0, &bounds) != 0) {
    std::fprintf(stderr, "Quorix: no screen: %s\n", SDL_GetError());
    return false;
  }
  SDL_Window* window = SDL_CreateWindow(title, bounds.x, bounds.y, bounds.w, bounds.h,
                                        SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
  if (!window) {
    std::fprintf(stderr, "Quorix: cannot make the window: %s\n", SDL_GetError());
    return false;
  }
  // Asked while the window is still hidden, as if made so: nothing waits for the answer yet.
  const bool managed = sdl::windowManagerRuns(window);
  if (managed) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (!sdl::attachScreen(window)) {
    std::fprintf(stderr, "Quorix: cannot draw into the window: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    return false;
  }
  windowState = WindowState{};
  windowState.window = window;
  windowState.managed = managed;
  windowState.alive = true;
  windowState.proc = proc;
  std::vector<std::string> problems;
  windowState.place = sdl::readWindowPlace(sdl::kWindowSizeFile, problems);
  windowState.controls = sdl::loadControls(sdl::kControlsFile, problems);
  for (const std::string& problem : problems) std::fprintf(stderr, "Quorix: %s\n", problem.c_str());
  windowState.settingsProblems = std::move(problems);
  sdl::openGamepads();
  return true;
}

}  // namespace

namespace platform::backend {

void showWindow() {
  if (!windowState.alive) return;
  windowState.pointerStill = true;
  windowState.pointerOriginKnown = false;
  SDL_ShowWindow(windowState.window);
  SDL_RaiseWindow(windowState.window);
  sdl::redrawScreen();
  setForeground(true, true);
  tellSettingsProblems();
}

void updateWindow() {
  if (windowState.alive) sdl::redrawScreen();
}

void setFocus() {
  if (!windowState.alive) return;
  SDL_RaiseWindow(windowState.window);
  SDL_SetWindowInputFocus(windowState.window);
}

void showSystemCursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void destroyWindow() {
  if (!windowState.alive) return;
  windowState.alive = false;
  noteWindowPlace();
  keepWindowPlace();
  if (windowState.proc) windowState.proc({MessageType::Destroy, 0, 0});
  sdl::closeGamepads();
  sdl::detachScreen();
  SDL_DestroyWindow(windowState.window);
  windowState.window = nullptr;
  windowState.foreground = false;
  platform::unclaimKeyboard();
}

bool windowExists() { return windowState.alive; }

void setKeyContext(KeyContext context) {
  if (context == KeyContext::NameEntry && windowState.context != KeyContext::NameEntry) windowState.typedName.clear();
  windowState.context = context;
}

bool peekMessage() {
  pumpEvents();
  return !windowState.queue.empty();
}

void waitMessage() {
  pumpEvents();
  while (windowState.queue.empty()) {
    SDL_Event event;
    if (!SDL_WasInit(SDL_INIT_EVENTS) || !SDL_WaitEvent(&event)) {
      SDL_Delay(10);  // no event source: come back later rather than spin
      return;
    }
    handleEvent(event);
    pumpEvents();
  }
}

bool getMessage(Message& message) {
  while (windowState.queue.empty()) waitMessage();
  windowState.queue.take(message);
  return message.type != MessageType::Quit;
}

void postMessage(const Message& message) { windowState.queue.post(message); }

void postQuitMessage(int exitCode) { windowState.queue.postQuit(exitCode); }

long defaultHandling(const Message& message) {
  if (message.type == MessageType::Close) destroyWindow();
  return 0;
}

void getCursorPos(int& x, int& y) {
  x = y = 0;
  if (!windowState.window || windowState.pointerStill) return;
  int windowX = 0, windowY = 0;
  SDL_GetMouseState(&windowX, &windowY);
  int winW, winH, outW, outH;
  sdl::windowSizes(winW, winH, outW, outH);
  const sdl::GamePoint p = sdl::toGame(windowX, windowY, winW, winH, outW, outH);
  x = p.x;
  y = p.y;
}

int screenWidth() {
  SDL_DisplayMode mode;
  return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(displayOfWindow(), &mode) == 0 ? mode.w
                                                                                                 : sdl::kGameWidth;
}

int screenHeight() {
  SDL_DisplayMode mode;
  return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(displayOfWindow(), &mode) == 0 ? mode.h
                                                                                                 : sdl::kGameHeight;
}

}  // namespace platform::backend
