// The game window and its message queue on SDL. SDL's events are turned into the game's
// messages when the queue is looked at (peekMessage, waitMessage) and join the messages the game
// posts itself, in arrival order. The window covers the screen (a borderless window of the
// desktop's size, asked to be full screen too); Alt+Enter switches to an 800 x 600 window and
// back without the game knowing. Focus is activation: losing it takes the keyboard device and the
// display surfaces away, except while one of our own message boxes borrows it.
#include <cstdio>
#include <deque>
#include <string>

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
  std::deque<Message> queue;
  // What keys are for (as the game says), the player's controls, and what each key went down as.
  platform::KeyContext context = platform::KeyContext::Menu;
  sdl::Controls controls = sdl::defaultControls();
  uint32_t keyDownAs[SDL_NUM_SCANCODES] = {};
  std::string typedName;  // the name being typed, while one is
  // The pointer has not moved since the window was shown: the game sees it at the top-left
  // corner, not over whatever the desktop left under it. pointerOrigin is where it stood.
  // The size of the window of Alt+Enter: as the player last left it, kept in a file when it changes.
  sdl::WindowSize windowSize = sdl::kDefaultWindowSize;
  bool windowSizeChanged = false;
  bool pointerStill = true;
  bool pointerOriginKnown = false;
  int pointerOriginX = 0, pointerOriginY = 0;
};

WindowState w;
void (*foregroundListener)(bool) = nullptr;
// The longest name the game takes.
constexpr size_t kMaxNameLength = 12;
bool windowFailed = false;  // outlives the window state, which a new window starts afresh

// How long the window manager gets to give the focus back after one of our message boxes.
constexpr uint32_t kFocusLoanMs = 1000;

int displayOfWindow() {
  const int index = w.window ? SDL_GetWindowDisplayIndex(w.window) : 0;
  return index < 0 ? 0 : index;
}

// Activation: sent straight to the window procedure when the game itself asked for it
// (showWindow), queued when it comes from the window system.
void setForeground(bool on, bool send) {
  if (w.foreground == on) return;
  w.foreground = on;
  if (foregroundListener) foregroundListener(on);
  if (!on) {
    platform::unacquireKeyboard();
    platform::loseDisplaySurfaces();
  }
  const Message message{MessageType::ActivateApp, on ? 1u : 0u, 0};
  if (send && w.proc)
    w.proc(message);
  else
    w.queue.push_back(message);
}

void postClose() {
  if (!w.queue.empty() && w.queue.back().type == MessageType::Close) return;  // window event and quit together
  w.queue.push_back({MessageType::Close, 0, 0});
}

// Covering the screen: a borderless window of the display's size at its origin, also asked to be
// full screen, for a window manager that would otherwise keep it below its panels or place it by
// its old frame. Without a window manager nobody would answer that request, so it is not made
// (SDL would wait for the answer) and the geometry does it.
void coverScreen() {
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(displayOfWindow(), &bounds) != 0) return;
  SDL_SetWindowBordered(w.window, SDL_FALSE);
  SDL_SetWindowSize(w.window, bounds.w, bounds.h);
  SDL_SetWindowPosition(w.window, bounds.x, bounds.y);
  if (w.managed) SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The window the player last made it (800 x 600 at first), with a frame, centred on its display;
// the player may resize and maximise it, and the picture is scaled to fit.
void becomeWindow() {
  const int display = displayOfWindow();
  SDL_SetWindowFullscreen(w.window, 0);
  SDL_SetWindowBordered(w.window, SDL_TRUE);
  SDL_SetWindowResizable(w.window, SDL_TRUE);
  SDL_SetWindowMinimumSize(w.window, sdl::kSmallestWindowSize.width, sdl::kSmallestWindowSize.height);
  SDL_SetWindowSize(w.window, w.windowSize.width, w.windowSize.height);
  SDL_SetWindowPosition(w.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void keepWindowSize() {
  if (!w.windowSizeChanged) return;
  w.windowSizeChanged = false;
  if (!sdl::writeWindowSize(sdl::kWindowSizeFile, w.windowSize))
    std::fprintf(stderr, "Quorix: cannot keep the window size in %s\n", sdl::kWindowSizeFile);
}

// The player resized the window (or the window manager did, maximising it).
void windowResized(int width, int height) {
  if (w.coversScreen || width < sdl::kSmallestWindowSize.width || height < sdl::kSmallestWindowSize.height) return;
  const sdl::WindowSize size{width, height};
  if (size == w.windowSize) return;
  w.windowSize = size;
  w.windowSizeChanged = true;
}

// Alt+Enter: from covering the screen to the window, and back.
void toggleWindowed() {
  if (!w.window) return;
  if (w.coversScreen) {
    becomeWindow();
  } else {
    keepWindowSize();
    coverScreen();
  }
  w.coversScreen = !w.coversScreen;
  SDL_RaiseWindow(w.window);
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
  if (w.context != platform::KeyContext::NameEntry) return;
  if (virtualKey == vk::Back) {
    if (!w.typedName.empty()) w.typedName.pop_back();
  } else if (w.typedName.size() < kMaxNameLength &&
             (virtualKey == vk::Space || (virtualKey >= vk::Digit0 && virtualKey <= vk::Digit0 + 9) ||
              (virtualKey >= vk::LetterA && virtualKey <= vk::LetterA + 25))) {
    w.typedName.push_back(static_cast<char>(virtualKey));
  }
}

void queueKey(bool down, uint32_t virtualKey) {
  if (down) followNameEntry(virtualKey);
  w.queue.push_back({down ? MessageType::KeyDown : MessageType::KeyUp, virtualKey, 0});
}

void keyEvent(const SDL_KeyboardEvent& key) {
  const bool down = key.type == SDL_KEYDOWN;
  const SDL_Scancode scancode = key.keysym.scancode;
  // A key of the player's controls stands for its action's key, except while a name is typed;
  // a key released stands for what it stood for when it went down.
  uint32_t virtualKey = sdl::virtualKeyFor(key.keysym.sym, scancode);
  int deviceKey = sdl::deviceKeyFor(scancode);
  sdl::Action action;
  if (w.context != platform::KeyContext::NameEntry && sdl::actionForKey(w.controls, scancode, action)) {
    virtualKey = sdl::actionVirtualKey(action);
    deviceKey = sdl::actionDeviceKey(action);
  }
  if (scancode >= 0 && scancode < SDL_NUM_SCANCODES) {
    if (down) {
      w.keyDownAs[scancode] = virtualKey;
    } else if (w.keyDownAs[scancode] != 0) {
      virtualKey = w.keyDownAs[scancode];
      w.keyDownAs[scancode] = 0;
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
    w.queue.push_back({MessageType::Other, virtualKey, 0});
    return;
  }
  queueKey(down, virtualKey);
}

// The focus moving to one of our own message boxes and back is not another application becoming
// active: while the focus is lent, the window manager's comings and goings of it change nothing.
void focusEvent(bool gained) {
  platform::traceEvent(std::string("window focus ") + (gained ? "gained" : "lost") + (w.focusLent ? " (lent)" : ""));
  if (!w.focusLent) setForeground(gained, false);
}

// When the loan is over, the game is active again if the focus is back with it, and not if the
// player went elsewhere meanwhile.
void endFocusLoan() {
  if (!w.focusLent || static_cast<int32_t>(SDL_GetTicks() - w.lentUntil) < 0) return;
  w.focusLent = false;
  if (w.window) setForeground(SDL_GetKeyboardFocus() == w.window, false);
}

void windowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: focusEvent(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: focusEvent(false); break;
    case SDL_WINDOWEVENT_CLOSE: postClose(); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      windowResized(event.data1, event.data2);
      platform::traceEvent("window drawn again");
      sdl::redrawScreen();
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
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
  if (!w.pointerStill) return;
  if (!clicked && !w.pointerOriginKnown) {
    w.pointerOriginKnown = true;
    w.pointerOriginX = windowX;
    w.pointerOriginY = windowY;
    return;
  }
  if (clicked || windowX != w.pointerOriginX || windowY != w.pointerOriginY) w.pointerStill = false;
}

void handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      if (w.alive) sdl::gamepadEvent(event);
      break;
    case SDL_MOUSEMOTION: pointerEvent(event.motion.x, event.motion.y, false); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: keyEvent(event.key); break;
    case SDL_MOUSEBUTTONDOWN:
      pointerEvent(event.button.x, event.button.y, true);
      if (event.button.button == SDL_BUTTON_LEFT)
        w.queue.push_back({MessageType::LeftButtonDown, 0, gamePointParam(event.button.x, event.button.y)});
      else if (event.button.button == SDL_BUTTON_RIGHT)
        w.queue.push_back({MessageType::RightButtonDown, 0, gamePointParam(event.button.x, event.button.y)});
      break;
    case SDL_WINDOWEVENT:
      if (w.window && event.window.windowID == SDL_GetWindowID(w.window)) windowEvent(event.window);
      break;
    case SDL_QUIT:
      if (w.alive) postClose();
      break;
    default: break;
  }
}

bool makeWindow(const char* title, platform::WindowProc proc);

void pumpEvents() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) handleEvent(event);
  endFocusLoan();
}

}  // namespace

namespace sdl {

SDL_Window* gameWindow() { return w.window; }
bool isForeground() { return w.foreground; }
void setForegroundListener(void (*listener)(bool)) { foregroundListener = listener; }
bool coversScreen() { return w.coversScreen; }
bool windowNeverMade() { return windowFailed; }
platform::KeyContext keyContext() { return w.context; }
const Controls& controls() { return w.controls; }
const std::string& typedName() { return w.typedName; }

void pressKey(int source, uint32_t virtualKey, int deviceKey, bool down) {
  holdDeviceKey(source, deviceKey, down);
  queueKey(down, virtualKey);
}

void focusLentToDialog() {
  if (!w.alive || !w.foreground) return;
  w.focusLent = true;
  w.lentUntil = SDL_GetTicks() + kFocusLoanMs;
}

void windowSizes(int& winW, int& winH, int& outW, int& outH) {
  winW = winH = outW = outH = 0;
  if (!w.window) return;
  SDL_GetWindowSize(w.window, &winW, &winH);
  SDL_GetWindowSizeInPixels(w.window, &outW, &outH);
}

}  // namespace sdl

namespace platform::backend {

bool createWindow(const char* title, WindowProc proc) {
  if (w.window) return false;
  windowFailed = !makeWindow(title, proc);
  return !windowFailed;
}

}  // namespace platform::backend

namespace {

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
  w = WindowState{};
  w.window = window;
  w.managed = managed;
  w.alive = true;
  w.proc = proc;
  w.windowSize = sdl::readWindowSize(sdl::kWindowSizeFile);
  w.controls = sdl::loadControls(sdl::kControlsFile);
  sdl::openGamepads();
  return true;
}

}  // namespace

namespace platform::backend {

void showWindow() {
  if (!w.alive) return;
  w.pointerStill = true;
  w.pointerOriginKnown = false;
  SDL_ShowWindow(w.window);
  SDL_RaiseWindow(w.window);
  sdl::redrawScreen();
  setForeground(true, true);
}

void updateWindow() {
  if (w.alive) sdl::redrawScreen();
}

void setFocus() {
  if (!w.alive) return;
  SDL_RaiseWindow(w.window);
  SDL_SetWindowInputFocus(w.window);
}

void showSystemCursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void destroyWindow() {
  if (!w.alive) return;
  w.alive = false;
  keepWindowSize();
  if (w.proc) w.proc({MessageType::Destroy, 0, 0});
  sdl::closeGamepads();
  sdl::detachScreen();
  SDL_DestroyWindow(w.window);
  w.window = nullptr;
  w.foreground = false;
  platform::unacquireKeyboard();
}

bool windowExists() { return w.alive; }

void setKeyContext(KeyContext context) {
  if (context == KeyContext::NameEntry && w.context != KeyContext::NameEntry) w.typedName.clear();
  w.context = context;
}

bool peekMessage() {
  pumpEvents();
  return !w.queue.empty();
}

void waitMessage() {
  pumpEvents();
  while (w.queue.empty()) {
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
  while (w.queue.empty()) waitMessage();
  message = w.queue.front();
  w.queue.pop_front();
  return message.type != MessageType::Quit;
}

void postMessage(const Message& message) { w.queue.push_back(message); }

void postQuitMessage(int exitCode) { w.queue.push_back({MessageType::Quit, static_cast<uint32_t>(exitCode), 0}); }

long defWindowProc(const Message& message) {
  if (message.type == MessageType::Close) destroyWindow();
  return 0;
}

void getCursorPos(int& x, int& y) {
  x = y = 0;
  if (!w.window || w.pointerStill) return;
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
