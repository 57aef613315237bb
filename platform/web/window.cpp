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

WindowState w;

void setForeground(bool on, bool send) {
  if (w.foreground == on) return;
  w.foreground = on;
  if (!on) {
    platform::unclaimKeyboard();
    platform::loseDisplaySurfaces();
  }
  const Message message{MessageType::ActivateApp, on ? 1u : 0u, 0};
  if (send && w.proc)
    w.proc(message);
  else
    w.queue.post(message);
}

EM_JS(void, pageWaitFrame, (),
      { return Asyncify.handleSleep(function(wakeUp) { requestAnimationFrame(function() { wakeUp(); }); }); });

}  // namespace

namespace web {

bool windowForeground() { return w.alive && w.foreground; }

void yieldToPage() { pageWaitFrame(); }

void yieldBriefly() { emscripten_sleep(0); }

}  // namespace web

// The page's events: keys as the game's virtual key and device key (0: none), the pointer in game
// coordinates, focus.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_key(int down, int virtualKey, int deviceKey) {
  if (deviceKey > 0 && deviceKey < 256) w.keys[deviceKey] = down ? 0x80 : 0;
  if (!w.alive || virtualKey <= 0) return;
  w.queue.post({down ? MessageType::KeyDown : MessageType::KeyUp, static_cast<uint32_t>(virtualKey), 0});
}

EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y, int button) {
  if (x != w.pointerX || y != w.pointerY || button) w.pointerMoved = true;
  w.pointerX = x;
  w.pointerY = y;
  if (!w.alive || button == 0) return;
  const int32_t at = static_cast<int32_t>(static_cast<uint32_t>(x & 0xFFFF) | static_cast<uint32_t>(y & 0xFFFF) << 16);
  w.queue.post({button == 1 ? MessageType::LeftButtonDown : MessageType::RightButtonDown, 0, at});
}

EMSCRIPTEN_KEEPALIVE void web_focus(int on) {
  if (w.alive) setForeground(on != 0, false);
}

EMSCRIPTEN_KEEPALIVE void web_close() {
  if (w.alive) w.queue.postClose();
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
  if (!w.alive) return false;
  w.keyboardCreated = true;
  return true;
}

bool claimKeyboard() {
  if (!w.keyboardCreated || !w.foreground) return false;
  w.keyboardClaimed = true;
  return true;
}

void unclaimKeyboard() { w.keyboardClaimed = false; }

void releaseKeyboardDevice() {
  w.keyboardCreated = false;
  w.keyboardClaimed = false;
}

bool readKeyboardState(uint8_t state[256]) {
  if (!w.keyboardClaimed) return false;
  for (int i = 0; i < 256; ++i) state[i] = w.keys[i];
  return true;
}

void setKeyContext(KeyContext) {}

// ---- window.h

bool createWindow(const char*, WindowProc proc) {
  w.alive = true;
  w.proc = proc;
  w.queue = {};
  return true;
}

void showWindow() {
  if (!w.alive) return;
  w.pointerMoved = false;
  setForeground(true, true);
}

void updateWindow() {}
void setFocus() {}
void showSystemCursor(bool) {}

void destroyWindow() {
  if (!w.alive) return;
  w.alive = false;
  if (w.proc) w.proc({MessageType::Destroy, 0, 0});
  w.foreground = false;
  unclaimKeyboard();
}

bool windowExists() { return w.alive; }

bool peekMessage() { return !w.queue.empty(); }

void waitMessage() {
  while (w.queue.empty()) emscripten_sleep(10);
}

bool getMessage(Message& message) {
  while (!w.queue.take(message)) waitMessage();
  return message.type != MessageType::Quit;
}

void postMessage(const Message& message) { w.queue.post(message); }

void postQuitMessage(int exitCode) { w.queue.postQuit(exitCode); }

long defaultHandling(const Message& message) {
  if (message.type == MessageType::Close) destroyWindow();
  return 0;
}

void getCursorPos(int& x, int& y) {
  x = w.pointerMoved ? w.pointerX : 0;
  y = w.pointerMoved ? w.pointerY : 0;
}

int screenWidth() { return 800; }
int screenHeight() { return 600; }

}  // namespace platform::backend
