// Headless backend: the window, its queue, the clocks, the keyboard device and the display,
// all on virtual time. Nothing is shown; what a player would see or hear goes to the log.
#include "platform/headless/headless.h"

#include <cstdio>
#include <ctime>
#include <set>

#include "platform/clock.h"
#include "platform/common/message_queue.h"
#include "platform/common/screen.h"
#include "platform/dialog.h"
#include "platform/journal/backend.h"
#include "platform/keyboard.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace {

// Nearly all state of this backend, shared by the script's calls (headless::) and the game's calls
// (platform::backend::). Virtual time stands still except where advance() moves it: for a
// presented frame, for the rest of a wait, or for a sleep. Looking for a message first charges the
// pending frame, then lets the driver refill an empty queue unless a wait is still running.
struct State {
  uint32_t tick = 0;
  // Kept apart from tick, which may start anywhere and wraps at 32 bits; the date follows this
  // count, so neither shifts it.
  int64_t elapsedMs = 0;
  int64_t wallStartMs = 946684800000LL;  // 2000-01-01 00:00:00
  uint32_t frameMs = 16;
  bool starting = true;
  bool framePending = false;

  platform::WindowProc proc = nullptr;
  bool windowAlive = false;
  bool foreground = false;
  platform::MessageQueue queue;

  int cursorX = 0, cursorY = 0;
  uint8_t keys[256] = {};
  bool keyboardCreated = false;
  bool keyboardAcquired = false;

  std::set<std::string> failing;
  std::function<void()> driver;
  // Stays true once a wait has begun; the wait ends by time passing, not by clearing this.
  bool waiting = false;
  uint32_t waitStart = 0, waitLength = 0;
};

State machine;

// The unsigned difference stays right when tick wraps: a wait begun at 0xFFFFFFF0 has run 32 ms at
// tick 0x10. A wait of 0 never runs.
bool waitRunning() { return machine.waiting && machine.tick - machine.waitStart < machine.waitLength; }

// The message loop has started: start-up, which takes no virtual time, is over.
void loopStarted() {
  if (!machine.starting) return;
  machine.starting = false;
  machine.framePending = false;
}

// However many flips came since the last look at the queue, one frame is charged.
void chargeFrame() {
  loopStarted();
  if (!machine.framePending) return;
  machine.framePending = false;
  headless::advance(machine.frameMs);
}

// Lets the driver run script commands while nothing is queued and no wait is running.
void drive() {
  while (machine.queue.empty() && !waitRunning() && machine.driver) machine.driver();
}

}  // namespace

namespace headless {

void setStartTick(uint32_t tick) { machine.tick = tick; }
void setStartTime(int64_t unixSeconds) { machine.wallStartMs = unixSeconds * 1000; }
void failStep(const std::string& step) { machine.failing.insert(step); }
bool stepFails(const std::string& step) { return machine.failing.count(step) != 0; }
void setFrameMs(uint32_t ms) { machine.frameMs = ms; }
uint32_t now() { return machine.tick; }
// Both counts must move together, or the tick counter and the local time drift apart.
void advance(uint32_t ms) {
  machine.tick += ms;
  machine.elapsedMs += ms;
}
void setCursor(int x, int y) {
  machine.cursorX = x;
  machine.cursorY = y;
}
// The mask keeps the index inside the 256 entries; 0x80 is the value the game reads for a key held
// down.
void setKeyDown(int deviceKey, bool down) { machine.keys[deviceKey & 0xFF] = down ? 0x80 : 0; }
void post(const platform::Message& message) { machine.queue.post(message); }
// Going to the background drops the keyboard and the surfaces at once, before the game takes the
// queued message. Coming back restores neither: the game must claim the keyboard and restore the
// surfaces itself.
void activate(bool on) {
  machine.foreground = on;
  if (!on) {
    machine.keyboardAcquired = false;
    platform::loseDisplaySurfaces();
  }
  machine.queue.post({platform::MessageType::ActivateApp, on ? 1u : 0u, 0});
}
void setDriver(std::function<void()> driver) { machine.driver = std::move(driver); }
void beginWait(uint32_t ms) {
  machine.waiting = true;
  machine.waitStart = machine.tick;
  machine.waitLength = ms;
}
bool inForeground() { return machine.foreground; }
// Flips during start-up leave nothing pending, which keeps start-up free of virtual time.
void framePresented() {
  if (!machine.starting) machine.framePending = true;
}
bool keyboardAcquired() { return machine.keyboardAcquired; }

}  // namespace headless

namespace platform::backend {

// ---- window and messages

bool createWindow(const char*, WindowProc proc) {
  if (headless::stepFails("CreateWindow")) return false;
  machine.proc = proc;
  machine.windowAlive = true;
  machine.foreground = false;  // a new window is in the background until it is shown
  return true;
}

void showWindow() {
  machine.foreground = true;
  // Called directly, not queued, so the game has handled its activation before showWindow returns.
  if (machine.proc) machine.proc({MessageType::ActivateApp, 1, 0});
}

void updateWindow() {}
void setFocus() {}
void showSystemCursor(bool) {}

void destroyWindow() {
  if (!machine.windowAlive) return;
  // Cleared before the call, so a destroyWindow made from within the handler returns at once and
  // Destroy is not sent twice.
  machine.windowAlive = false;
  if (machine.proc) machine.proc({MessageType::Destroy, 0, 0});
}

bool windowExists() { return machine.windowAlive; }

bool peekMessage() {
  // The frame comes first because it may end a wait: with 16 ms frames, a 20 ms wait still runs
  // after the first (16) and is over after the second (32), when the driver goes on.
  chargeFrame();
  drive();
  return !machine.queue.empty();
}

void waitMessage() {
  chargeFrame();
  while (machine.queue.empty() && machine.driver) {
    // Jumps straight to the end of the wait: 100 ms begun at tick 1000 and seen at 1016 advances
    // 84. Without this drive() would do nothing and the loop would not end.
    if (waitRunning()) headless::advance(machine.waitLength - (machine.tick - machine.waitStart));
    drive();
  }
}

bool getMessage(Message& message) {
  if (machine.queue.empty()) waitMessage();
  // Still empty means there is no driver to supply more, so the game is told to quit instead of
  // blocking forever.
  if (machine.queue.empty()) {
    message = {MessageType::Quit, 0, 0};
    return false;
  }
  machine.queue.take(message);
  return message.type != MessageType::Quit;
}

void postMessage(const Message& message) { machine.queue.post(message); }
void postQuitMessage(int exitCode) { machine.queue.postQuit(exitCode); }

long defaultHandling(const Message& message) {
  if (message.type == MessageType::Close) destroyWindow();
  return 0;
}

void getCursorPos(int& x, int& y) {
  x = machine.cursorX;
  y = machine.cursorY;
}

int screenWidth() { return 800; }
int screenHeight() { return 600; }

// ---- clocks

uint32_t tickCount() { return machine.tick; }

LocalTime localTime() {
  const int64_t ms = machine.wallStartMs + machine.elapsedMs;
  // Converted as UTC, so the result does not depend on the time zone of the machine running it.
  const time_t seconds = static_cast<time_t>(ms / 1000);
  std::tm t{};
  gmtime_r(&seconds, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000)};
}

int64_t currentTimeSeconds() { return (machine.wallStartMs + machine.elapsedMs) / 1000; }

void sleepMs(uint32_t milliseconds) { headless::advance(milliseconds); }

// ---- message boxes and the log

void messageBox(bool, const char* text, const char* caption) {
  traceEvent(std::string("box \"") + caption + "\" \"" + text + "\"");
}

void traceEvent(const std::string& line) { traceAt(machine.tick, line); }

void traceAt(uint32_t tick, const std::string& line) { std::printf("[%u] %s\n", tick, line.c_str()); }

// ---- keyboard device

bool createKeyboardDevice() {
  if (headless::stepFails("Keyboard")) return false;
  machine.keyboardCreated = true;
  return true;
}

bool claimKeyboard() {
  // Needs the device and the foreground; activate(false) undoes the claim.
  if (!machine.keyboardCreated || !machine.foreground) return false;
  machine.keyboardAcquired = true;
  return true;
}

void unclaimKeyboard() { machine.keyboardAcquired = false; }
void releaseKeyboardDevice() {
  machine.keyboardCreated = false;
  machine.keyboardAcquired = false;
}

bool readKeyboardState(uint8_t state[256]) {
  // On failure the caller's array is left as it was.
  if (!machine.keyboardAcquired) return false;
  for (int i = 0; i < 256; ++i) state[i] = machine.keys[i];
  return true;
}

// Scripted keys are the keys themselves, whatever they are for.
void setKeyContext(KeyContext) {}

}  // namespace platform::backend
