// The game window in a page: the canvas stands for the window, the page's key and pointer events
// arrive through the exported web_* functions, and the message queue is the game's own. Waiting
// for a message gives the browser its turn until one arrives. Time is the page's monotonic clock.
#include <emscripten.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/common/message_queue.h"
#include "platform/common/screen.h"
#include "platform/journal/backend.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/web/backend.h"
#include "platform/window.h"

using platform::Message;
using platform::MessageType;

namespace {

struct WindowState {
  bool alive = false;
  bool foreground = false;
  platform::WindowProc proc = nullptr;
  platform::MessageQueue queue;
  bool keyboardCreated = false;
  bool keyboardClaimed = false;
  uint8_t keys[256] = {};
  // Until the pointer first really moves over the canvas the game sees it at the top-left corner.
  bool pointerMoved = false;
  int pointerX = 0, pointerY = 0;
};

WindowState windowState;

void setForeground(bool on, bool send) {
  if (windowState.foreground == on) return;
  windowState.foreground = on;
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

EM_JS(void, pageWaitFrame, (),
      { return Asyncify.handleSleep(function(wakeUp) { requestAnimationFrame(function() { wakeUp(); }); }); });

}  // namespace

namespace web {

bool windowForeground() { return windowState.alive && windowState.foreground; }

void yieldToPage() { pageWaitFrame(); }

void yieldBriefly() { emscripten_sleep(0); }

}  // namespace web

// The page's events: keys as the game's virtual key and device key (0: none), the pointer in game
// coordinates, focus.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_key(int down, int virtualKey, int deviceKey) {
  if (deviceKey > 0 && deviceKey < 256) windowState.keys[deviceKey] = down ? 0x80 : 0;
  if (!windowState.alive || virtualKey <= 0) return;
  windowState.queue.post({down ? MessageType::KeyDown : MessageType::KeyUp, static_cast<uint32_t>(virtualKey), 0});
}

EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y, int button) {
  if (x != windowState.pointerX || y != windowState.pointerY || button) windowState.pointerMoved = true;
  windowState.pointerX = x;
  windowState.pointerY = y;
  if (!windowState.alive || button == 0) return;
  const int32_t at = static_cast<int32_t>(static_cast<uint32_t>(x & 0xFFFF) | static_cast<uint32_t>(y & 0xFFFF) << 16);
  windowState.queue.post({button == 1 ? MessageType::LeftButtonDown : MessageType::RightButtonDown, 0, at});
}

EMSCRIPTEN_KEEPALIVE void web_focus(int on) {
  if (windowState.alive) setForeground(on != 0, false);
}

EMSCRIPTEN_KEEPALIVE void web_close() {
  if (windowState.alive) windowState.queue.postClose();
}

}  // extern "C"

namespace platform::backend {

// ---- clock.h

uint32_t tickCount() { return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now())); }

namespace {
double dateNowMs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec / 1000000);
}
}  // namespace

LocalTime localTime() {
  const double now = dateNowMs();
  const time_t seconds = static_cast<time_t>(now / 1000);
  std::tm t{};
  localtime_r(&seconds, &t);
  return {t.tm_year + 1900,
          t.tm_mon + 1,
          t.tm_mday,
          t.tm_hour,
          t.tm_min,
          t.tm_sec,
          static_cast<int>(static_cast<int64_t>(now) % 1000)};
}

int64_t currentTimeSeconds() { return static_cast<int64_t>(dateNowMs() / 1000); }

void sleepMs(uint32_t milliseconds) { emscripten_sleep(milliseconds); }

// ---- dialog.h, trace.h: a box is a line on the page's console (the page shows the last one).

void messageBox(bool, const char* text, const char* caption) { std::fprintf(stderr, "%s: %s\n", caption, text); }

void traceEvent(const std::string&) {}

void traceAt(uint32_t, const std::string&) {}

// ---- keyboard.h

bool createKeyboardDevice() {
  if (!windowState.alive) return false;
  windowState.keyboardCreated = true;
  return true;
}

bool claimKeyboard() {
  if (!windowState.keyboardCreated || !windowState.foreground) return false;
  windowState.keyboardClaimed = true;
  return true;
}

void unclaimKeyboard() { windowState.keyboardClaimed = false; }

void releaseKeyboardDevice() {
  windowState.keyboardCreated = false;
  windowState.keyboardClaimed = false;
}

bool readKeyboardState(uint8_t state[256]) {
  if (!windowState.keyboardClaimed) return false;
  for (int i = 0; i < 256; ++i) state[i] = windowState.keys[i];
  return true;
}

void setKeyContext(KeyContext) {}

// ---- window.h

bool createWindow(const char*, WindowProc proc) {
  windowState.alive = true;
  windowState.proc = proc;
  windowState.queue = {};
  return true;
}

void showWindow() {
  if (!windowState.alive) return;
  windowState.pointerMoved = false;
  setForeground(true, true);
}

void updateWindow() {}
void setFocus() {}
void showSystemCursor(bool) {}

void destroyWindow() {
  if (!windowState.alive) return;
  windowState.alive = false;
  if (windowState.proc) windowState.proc({MessageType::Destroy, 0, 0});
  windowState.foreground = false;
  unclaimKeyboard();
}

bool windowExists() { return windowState.alive; }

bool peekMessage() { return !windowState.queue.empty(); }

void waitMessage() {
  while (windowState.queue.empty()) emscripten_sleep(10);
}

bool getMessage(Message& message) {
  while (!windowState.queue.take(message)) waitMessage();
  return message.type != MessageType::Quit;
}

void postMessage(const Message& message) { windowState.queue.post(message); }

void postQuitMessage(int exitCode) { windowState.queue.postQuit(exitCode); }

long defaultHandling(const Message& message) {
  if (message.type == MessageType::Close) destroyWindow();
  return 0;
}

void getCursorPos(int& x, int& y) {
  x = windowState.pointerMoved ? windowState.pointerX : 0;
  y = windowState.pointerMoved ? windowState.pointerY : 0;
}

int screenWidth() { return 800; }
int screenHeight() { return 600; }

}  // namespace platform::backend
