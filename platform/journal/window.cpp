// The window, the keyboard, message boxes and trace lines: messages the backend sends to the
// window procedure are events of their own, and so are the keyboard state's changes.
#include "platform/journal/layer.h"

#include <cstring>
#include <string>

#include "platform/dialog.h"
#include "platform/journal/backend.h"
#include "platform/keyboard.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace seam::layer {

using platform::Message;
using platform::MessageType;

namespace {

void putMessage(Kind kind, const Message& m) {
  run.out.kind(kind);
  run.out.byte(static_cast<uint8_t>(m.type));
  run.out.u64(m.value);
  run.out.i64(m.position);
}

Message takeMessageBody() {
  Message m;
  const uint8_t type = run.in.byte();
  m.value = static_cast<uint32_t>(run.in.u64());
  m.position = static_cast<int32_t>(run.in.i64());
  checkStream();
  if (type > static_cast<uint8_t>(MessageType::Other)) refuse("the journal's events are damaged");
  m.type = static_cast<MessageType>(type);
  return m;
}

}  // namespace

// The window procedure the backend is given: a message it sends is an event of its own, and
// the core handles it as the core (its calls are the core's again).
long layerProc(const Message& message) {
  if (recording()) putMessage(Kind::Sent, message);
  const int saved = run.depth;
  run.depth = 0;
  const long result = run.coreProc ? run.coreProc(message) : 0;
  run.depth = saved;
  return result;
}

namespace {

// Plays back the messages a call sent to the window procedure, up to the call's end.
void playSends(const char* call) {
  for (;;) {
    const Kind k = nextKind(call);
    run.in.byte();
    if (k == Kind::CallEnd) return;
    if (k != Kind::Sent)
      refuse(std::string("the game asks for ") + call + ", the journal holds " + kindName(k) + " here");
    const Message m = takeMessageBody();
    if (run.coreProc) run.coreProc(m);
  }
}

// Calls that send messages to the window procedure while they run.
template <class F>
void sendingCall(const char* call, F&& work) {
  if (passing()) return work();
  if (recording()) {
    {
      Aside inside;
      work();
    }
    run.out.kind(Kind::CallEnd);
    return;
  }
  playSends(call);
}

}  // namespace

}  // namespace seam::layer

namespace platform {

using namespace seam;
using namespace seam::layer;

// ---- dialog.h, trace.h

void messageBox(bool ownedByWindow, const char* text, const char* caption) {
  if (passing()) return backend::messageBox(ownedByWindow, text, caption);
  if (recording()) {
    // Written once the box is answered, after what happened meanwhile (the game may have lost
    // the display while the box had the focus), with the tick of its showing.
    const uint32_t shown = backend::tickCount();
    {
      Aside inside;
      backend::messageBox(ownedByWindow, text, caption);
    }
    run.out.kind(Kind::Box);
    run.out.i64(static_cast<int32_t>(shown - run.tick));
    ++run.answers;
    return;
  }
  expect(Kind::Box, "messageBox");
  const uint32_t t = run.tick + static_cast<uint32_t>(run.in.i64());
  checkStream();
  if (!run.options.quiet)
    backend::traceAt(t, std::string("box \"") + (caption ? caption : "") + "\" \"" + (text ? text : "") + "\"");
}

void traceEvent(const std::string& line) {
  if (passing()) return backend::traceEvent(line);
  if (recording()) {
    const uint32_t t = backend::tickCount();
    run.out.kind(Kind::Trace);
    run.out.i64(static_cast<int32_t>(t - run.tick));
    return backend::traceAt(t, line);
  }
  expect(Kind::Trace, "traceEvent");
  const uint32_t t = run.tick + static_cast<uint32_t>(run.in.i64());
  checkStream();
  if (!run.options.quiet) backend::traceAt(t, line);
}

// ---- keyboard.h

bool createKeyboardDevice() { return boolAnswer(Call::CreateKeyboard, backend::createKeyboardDevice); }
bool claimKeyboard() { return boolAnswer(Call::ClaimKeyboard, backend::claimKeyboard); }
void unclaimKeyboard() { command(backend::unclaimKeyboard); }
void releaseKeyboardDevice() { command(backend::releaseKeyboardDevice); }

// What the keys are for is the backend's to know (a pad stands for keys); what came of it, the
// messages and the keyboard state, is in the journal.
void setKeyContext(KeyContext context) {
  command([&] { backend::setKeyContext(context); });
}

bool readKeyboardState(uint8_t state[256]) {
  if (passing()) return backend::readKeyboardState(state);
  if (recording()) {
    if (!backend::readKeyboardState(state)) {
      run.out.kind(Kind::KeyStateFail);
      ++run.answers;
      return false;
    }
    int changed = 0;
    for (int i = 0; i < 256; ++i) changed += state[i] != run.keys[i];
    run.out.kind(Kind::KeyState);
    run.out.u64(static_cast<uint64_t>(changed));
    for (int i = 0; i < 256 && changed > 0; ++i)
      if (state[i] != run.keys[i]) {
        run.out.byte(static_cast<uint8_t>(i));
        run.out.byte(state[i]);
        run.keys[i] = state[i];
      }
    ++run.answers;
    return true;
  }
  const Kind k = nextKind("readKeyboardState");
  if (k == Kind::KeyStateFail) {
    run.in.byte();
    ++run.answers;
    return false;
  }
  expect(Kind::KeyState, "readKeyboardState");
  const uint64_t changed = run.in.u64();
  if (changed > 256) refuse("the journal's events are damaged");
  for (uint64_t n = 0; n < changed; ++n) {
    const uint8_t index = run.in.byte();
    run.keys[index] = run.in.byte();
  }
  checkStream();
  std::memcpy(state, run.keys, sizeof run.keys);
  return true;
}

// ---- window.h

bool createWindow(const char* title, WindowProc proc) {
  run.coreProc = proc;
  return boolAnswer(Call::CreateWindow, [&] { return backend::createWindow(title, layerProc); });
}

void showWindow() { sendingCall("showWindow", backend::showWindow); }
void updateWindow() { command(backend::updateWindow); }
void setFocus() { command(backend::setFocus); }
void showSystemCursor(bool show) {
  command([&] { backend::showSystemCursor(show); });
}
void destroyWindow() { sendingCall("destroyWindow", backend::destroyWindow); }
bool windowExists() { return boolAnswer(Call::WindowExists, backend::windowExists); }

bool peekMessage() {
  if (passing()) return backend::peekMessage();
  if (recording()) {
    bool r;
    {
      Aside inside;
      r = backend::peekMessage();
    }
    run.out.kind(Kind::Peek);
    run.out.byte(r ? 1 : 0);
    ++run.answers;
    return r;
  }
  expect(Kind::Peek, "peekMessage");
  const uint8_t v = run.in.byte();
  checkStream();
  return v != 0;
}

bool getMessage(Message& message) {
  if (passing()) return backend::getMessage(message);
  if (recording()) {
    bool r;
    {
      Aside inside;
      r = backend::getMessage(message);
    }
    putMessage(Kind::Message, message);
    ++run.answers;
    return r;
  }
  expect(Kind::Message, "getMessage");
  message = takeMessageBody();
  return message.type != MessageType::Quit;
}

void waitMessage() {
  if (passing()) return backend::waitMessage();
  if (recording()) {
    {
      Aside inside;
      backend::waitMessage();
    }
    run.out.kind(Kind::Wait);
    return;
  }
  expect(Kind::Wait, "waitMessage");
}

void postMessage(const Message& message) {
  command([&] { backend::postMessage(message); });
}
void postQuitMessage(int exitCode) {
  command([&] { backend::postQuitMessage(exitCode); });
}

// Close destroys the window on every backend; through this layer's destroyWindow, so that the
// Destroy it sends is recorded and played back as such.
long defaultHandling(const Message& message) {
  if (message.type == MessageType::Close) {
    destroyWindow();
    return 0;
  }
  if (run.mode == Mode::Playback && run.depth == 0) return 0;
  Aside inside;
  return backend::defaultHandling(message);
}

void getCursorPos(int& x, int& y) {
  if (passing()) return backend::getCursorPos(x, y);
  if (recording()) {
    backend::getCursorPos(x, y);
    if (x == run.cursorX && y == run.cursorY) {
      run.out.kind(Kind::CursorSame);
    } else {
      run.out.kind(Kind::Cursor);
      run.out.i64(x);
      run.out.i64(y);
      run.cursorX = x;
      run.cursorY = y;
    }
    ++run.answers;
    return;
  }
  const Kind k = nextKind("getCursorPos");
  if (k == Kind::CursorSame) {
    run.in.byte();
    ++run.answers;
  } else {
    expect(Kind::Cursor, "getCursorPos");
    run.cursorX = static_cast<int>(run.in.i64());
    run.cursorY = static_cast<int>(run.in.i64());
    checkStream();
  }
  x = run.cursorX;
  y = run.cursorY;
}

int screenWidth() { return intAnswer(Call::ScreenWidth, backend::screenWidth); }
int screenHeight() { return intAnswer(Call::ScreenHeight, backend::screenHeight); }

}  // namespace platform
