// The platform functions the core calls, in front of the backend: live they pass each call on;
// recording they pass it on and write its answer as one event; in playback they read the answer
// from the journal and refuse, naming the call and the frame, when the journal holds another.
//
// Backend code that calls back into the seam while it works (the SDL event pump tracing focus
// changes, game-script's driver reading the cursor, the synthesizer reading its music time) is
// not the core asking: while a call is inside the backend (depth > 0), such calls pass straight
// through, unrecorded. Two things the backend does on its own are events of their own: the loss
// of the display surfaces, and the messages it sends to the window procedure.
#include "platform/journal/seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "platform/clock.h"
#include "platform/common/bmp.h"
#include "platform/common/display_hooks.h"
#include "platform/common/mixer.h"
#include "platform/common/screen.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/journal/backend.h"
#include "platform/journal/events.h"
#include "platform/journal/layer.h"
#include "platform/keyboard.h"
#include "platform/midi.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace seam {

using platform::DisplayResult;
using platform::Message;
using platform::MessageType;
namespace backend = platform::backend;

namespace {

struct Layer {
  Mode mode = Mode::Live;
  int depth = 0;
  uint64_t (*frameCounter)() = nullptr;
  uint64_t flips = 0;
  void (*frameObserver)() = nullptr;
  uint64_t answers = 0;

  // Recording.
  Sink* sink = nullptr;
  Encoder out;

  // Playback.
  Decoder in;
  PlaybackOptions options;
  bool endReached = false;
  bool runQuit = false;  // the end mark says the game had quit

  // What the stream's clocks and repeats are relative to, the same on both sides.
  uint32_t tick = 0;
  int64_t tick64 = 0;  // the tick counter unwrapped
  int64_t localOffset = 0;
  int32_t musicOffset = 0;
  int64_t currentTime = 0;
  int64_t tick64AtCurrentTime = 0;
  bool haveCurrentTime = false;
  int cursorX = 0, cursorY = 0;
  uint8_t keys[256] = {};

  bool streamUsed = false;  // a run was recorded or played: its clock is the one to tell
  platform::WindowProc coreProc = nullptr;
  bool (*presenter)(uint16_t* pixels, int pitch) = nullptr;
  // The backend's own display hooks while the layer stands in for their answers.
  platform::DisplayHooks backendHooks;
  bool hooksTaken = false;
  std::vector<uint16_t> presented;
  std::map<std::string, std::pair<bool, std::pair<uint64_t, uint64_t>>> fileCache;

  // The disc here, following the run's CD calls in a playback with sound on.
  const layer::CdLibrary* cdLibrary = nullptr;
  bool cdOpen = false;    // opened by the playback, not closed since
  bool cdMuted = false;   // paused by muteCdAudio
  int32_t cdPending = 0;  // the track the run started while muted, to start when unmuted
};

Layer L;

void resetStreamState() {
  L.tick = 0;
  L.tick64 = 0;
  L.localOffset = 0;
  L.musicOffset = 0;
  L.currentTime = 0;
  L.tick64AtCurrentTime = 0;
  L.haveCurrentTime = false;
  L.cursorX = L.cursorY = 0;
  std::memset(L.keys, 0, sizeof L.keys);
  L.flips = 0;
  L.answers = 0;
  L.endReached = false;
  L.runQuit = false;
  L.fileCache.clear();
  L.streamUsed = true;
}

bool passing() { return L.mode == Mode::Live || L.depth > 0; }
bool recording() { return L.mode == Mode::Recording; }

// Inside the backend: calls back into the seam pass straight through.
struct InBackend {
  InBackend() { ++L.depth; }
  ~InBackend() { --L.depth; }
  InBackend(const InBackend&) = delete;
  InBackend& operator=(const InBackend&) = delete;
};

void advanceTick(uint32_t t) {
  L.tick64 += static_cast<int32_t>(t - L.tick);
  L.tick = t;
}

std::string frameText() { return "frame " + std::to_string(currentFrame()); }

[[noreturn]] void refuse(const std::string& what) { throw Refused("journal refused at " + frameText() + ": " + what); }

[[noreturn]] void endOfEvents(const char* call) {
  if (L.endReached && L.runQuit)
    refuse(std::string("the game asks for ") + call + ", but the recorded run had quit here");
  if (L.endReached) throw Ended("the journal ends at " + frameText() + " (the recorded run stopped there)");
  if (!L.options.complete)
    throw Ended("the journal ends at " + frameText() + ", where it was cut short (the game asks for " +
                std::string(call) + ")");
  refuse(std::string("the game asks for ") + call + ", but the journal holds nothing more");
}

void readEnd();

// The kind of the next event, after applying the display losses before it.
Kind nextKind(const char* call) {
  for (;;) {
    if (L.endReached || L.in.atEnd()) endOfEvents(call);
    const int k = L.in.peekByte();
    if (k == static_cast<int>(Kind::Lost)) {
      L.in.byte();
      backend::loseDisplaySurfaces();
      continue;
    }
    if (k == static_cast<int>(Kind::End)) {
      readEnd();
      endOfEvents(call);
    }
    if (k <= 0 || k >= static_cast<int>(Kind::Count)) refuse("the journal's events are damaged");
    return static_cast<Kind>(k);
  }
}

void checkStream() {
  if (L.in.bad()) refuse("the journal's events are damaged");
}

void expect(Kind kind, const char* call) {
  const Kind got = nextKind(call);
  if (got != kind) refuse(std::string("the game asks for ") + call + ", the journal holds " + kindName(got) + " here");
  L.in.byte();
  ++L.answers;
}

// An answer tagged with its call: Bool, Int, Display, DataFile.
void expectCall(Kind kind, Call call) {
  const char* name = callName(call);
  const Kind got = nextKind(name);
  if (got != kind) refuse(std::string("the game asks for ") + name + ", the journal holds " + kindName(got) + " here");
  L.in.byte();
  const auto held = static_cast<Call>(L.in.byte());
  checkStream();
  if (held != call)
    refuse(std::string("the game asks for ") + name + ", the journal holds " + callName(held) + " here");
  ++L.answers;
}

void readEnd() {
  L.in.byte();
  advanceTick(L.tick + static_cast<uint32_t>(L.in.i64()));
  L.runQuit = L.in.byte() != 0;
  L.in.i64();
  checkStream();
  L.endReached = true;
}

// ---- recording helpers

void putBool(Call call, bool value) {
  L.out.kind(Kind::Bool);
  L.out.byte(static_cast<uint8_t>(call));
  L.out.byte(value ? 1 : 0);
  ++L.answers;
}

bool takeBool(Call call) {
  expectCall(Kind::Bool, call);
  const uint8_t v = L.in.byte();
  checkStream();
  if (v > 1) refuse("the journal's events are damaged");
  return v != 0;
}

void putInt(Call call, int64_t value) {
  L.out.kind(Kind::Int);
  L.out.byte(static_cast<uint8_t>(call));
  L.out.i64(value);
  ++L.answers;
}

int64_t takeInt(Call call) {
  expectCall(Kind::Int, call);
  const int64_t v = L.in.i64();
  checkStream();
  return v;
}

// A yes/no answer of the backend, or the journal's.
template <class F>
bool boolAnswer(Call call, F&& ask) {
  if (passing()) return ask();
  if (recording()) {
    const bool r = ask();
    putBool(call, r);
    return r;
  }
  return takeBool(call);
}

template <class F>
int32_t intAnswer(Call call, F&& ask) {
  if (passing()) return ask();
  if (recording()) {
    int32_t r;
    {
      InBackend inside;
      r = ask();
    }
    putInt(call, r);
    return r;
  }
  return static_cast<int32_t>(takeInt(call));
}

void putMessage(Kind kind, const Message& m) {
  L.out.kind(kind);
  L.out.byte(static_cast<uint8_t>(m.type));
  L.out.u64(m.value);
  L.out.i64(m.position);
}

Message takeMessageBody() {
  Message m;
  const uint8_t type = L.in.byte();
  m.value = static_cast<uint32_t>(L.in.u64());
  m.position = static_cast<int32_t>(L.in.i64());
  checkStream();
  if (type > static_cast<uint8_t>(MessageType::Other)) refuse("the journal's events are damaged");
  m.type = static_cast<MessageType>(type);
  return m;
}

void endFrame() {
  ++L.flips;
  if (!recording() || !L.sink) return;
  if (!L.out.bytes.empty()) L.sink->append(L.out.bytes.data(), L.out.bytes.size());
  L.out.bytes.clear();
  L.sink->endFrame(static_cast<uint32_t>(currentFrame()));
}

// The window procedure the backend is given: a message it sends is an event of its own, and
// the core handles it as the core (its calls are the core's again).
long layerProc(const Message& message) {
  if (recording()) putMessage(Kind::Sent, message);
  const int saved = L.depth;
  L.depth = 0;
  const long result = L.coreProc ? L.coreProc(message) : 0;
  L.depth = saved;
  return result;
}

// Plays back the messages a call sent to the window procedure, up to the call's end.
void playSends(const char* call) {
  for (;;) {
    const Kind k = nextKind(call);
    L.in.byte();
    if (k == Kind::CallEnd) return;
    if (k != Kind::Sent)
      refuse(std::string("the game asks for ") + call + ", the journal holds " + kindName(k) + " here");
    const Message m = takeMessageBody();
    if (L.coreProc) L.coreProc(m);
  }
}

// Calls that send messages to the window procedure while they run.
template <class F>
void sendingCall(const char* call, F&& run) {
  if (passing()) return run();
  if (recording()) {
    {
      InBackend inside;
      run();
    }
    L.out.kind(Kind::CallEnd);
    return;
  }
  playSends(call);
}

// Calls without an answer: passed on live and recording, dropped in playback.
template <class F>
void command(F&& run) {
  if (L.mode == Mode::Playback && L.depth == 0) return;
  InBackend inside;
  run();
}

// ---- data files

// A file's size and hash as the layer reads it itself; (false, …) when it cannot be read.
std::pair<bool, std::pair<uint64_t, uint64_t>> fileFingerprint(const char* gameName) {
  const std::string key = gameName ? gameName : "";
  if (auto it = L.fileCache.find(key); it != L.fileCache.end()) return it->second;
  std::pair<bool, std::pair<uint64_t, uint64_t>> result{false, {0, 0}};
  const int fd = ::open(platform::hostPath(key).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    result = {true, {got, hashBytes(bytes.data(), bytes.size())}};
  }
  if (fd >= 0) ::close(fd);
  L.fileCache[key] = result;
  return result;
}

using Fingerprint = std::pair<bool, std::pair<uint64_t, uint64_t>>;
constexpr Fingerprint notRead{false, {0, 0}};

// What a loader last read, fingerprinted as it went by (on the thread of the load it watches).
struct LoaderRead {
  bool watching = false;
  bool seen = false;
  std::string hostPath;
  std::pair<uint64_t, uint64_t> print;
};
thread_local LoaderRead bitmapRead;

void noteBitmapRead(const std::string& path, std::span<const uint8_t> file) {
  if (!bitmapRead.watching) return;
  bitmapRead.seen = true;
  bitmapRead.hostPath = path;
  bitmapRead.print = {file.size(), hashBytes(file.data(), file.size())};
}

// A loaded file's fingerprint: the one already taken for it, else that of the loader's read when it
// read this file, else the layer's own read.
Fingerprint loadedFingerprint(const char* gameName, const LoaderRead& read) {
  const std::string key = gameName ? gameName : "";
  if (auto it = L.fileCache.find(key); it != L.fileCache.end()) return it->second;
  if (read.seen && read.hostPath == platform::hostPath(key)) return L.fileCache[key] = {true, read.print};
  return fileFingerprint(gameName);
}

void putDataFile(Call call, bool ok, uint64_t size, uint64_t hash) {
  L.out.kind(Kind::DataFile);
  L.out.byte(static_cast<uint8_t>(call));
  L.out.byte(ok ? 1 : 0);
  L.out.u64(ok ? size : 0);
  L.out.u64(ok ? hash : 0);
  ++L.answers;
}

// Playback loaded the file itself: it must be the one the run had.
void checkDataFile(Call call, const char* path, bool ok, uint64_t size, uint64_t hash) {
  expectCall(Kind::DataFile, call);
  const bool heldOk = L.in.byte() != 0;
  const uint64_t heldSize = L.in.u64();
  const uint64_t heldHash = L.in.u64();
  checkStream();
  if (!ok) size = hash = 0;
  const std::string name = path ? path : "";
  if (heldOk != ok)
    refuse(std::string(callName(call)) + " " + name +
           (heldOk ? " fails here, but the recorded run loaded it" : " loads here, but it failed in the recorded run"));
  if (heldSize != size || heldHash != hash)
    refuse(std::string(callName(call)) + " " + name + " is not the file the recorded run loaded");
}

// ---- clocks

constexpr int64_t msPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

platform::LocalTime fromMs(int64_t ms) {
  int64_t days = ms / msPerDay, rest = ms % msPerDay;
  if (rest < 0) rest += msPerDay, days -= 1;
  platform::LocalTime t{};
  civilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.milliseconds = static_cast<int>(rest % 1000);
  return t;
}

bool sameTime(const platform::LocalTime& a, const platform::LocalTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.milliseconds == b.milliseconds;
}

// A display set-up step failing is the backend's answer (game-script makes steps fail on request).
bool stepFails(const char* step) {
  const auto asked = [step] { return L.backendHooks.stepFails && L.backendHooks.stepFails(step); };
  if (L.depth > 0 || L.mode == Mode::Live) return asked();
  if (recording()) {
    const bool r = asked();
    putBool(Call::DisplayStep, r);
    return r;
  }
  return takeBool(Call::DisplayStep);
}

void takeDisplayHooks() {
  if (L.hooksTaken) return;
  L.backendHooks = platform::displayHooks();
  L.hooksTaken = true;
  platform::setDisplayHooks({stepFails, L.backendHooks.flipped});
}

void giveBackDisplayHooks() {
  if (!L.hooksTaken) return;
  platform::setDisplayHooks(L.backendHooks);
  L.hooksTaken = false;
}

}  // namespace

// ---- the layer's own controls

Mode mode() { return L.mode; }
void setFrameCounter(uint64_t (*counter)()) { L.frameCounter = counter; }
uint64_t currentFrame() { return L.frameCounter ? L.frameCounter() : L.flips; }
void setFrameObserver(void (*observer)()) { L.frameObserver = observer; }
void setPresenter(bool (*presenter)(uint16_t* pixels, int pitch)) { L.presenter = presenter; }
Aside::Aside() { ++L.depth; }
Aside::~Aside() { --L.depth; }
uint64_t answerCount() { return L.answers; }
uint32_t lastTick() { return L.tick; }

int64_t wallClock() {
  if (!L.haveCurrentTime) return 0;
  return L.currentTime + (L.tick64 - L.tick64AtCurrentTime) / 1000;
}

void logLine(const std::string& line) {
  backend::traceAt(L.streamUsed || L.mode != Mode::Live ? L.tick : backend::tickCount(), line);
}

void startRecording(Sink& sink) {
  resetStreamState();
  platform::setBmpReadObserver(noteBitmapRead);
  L.sink = &sink;
  L.out.bytes.clear();
  L.out.bytes.reserve(64 * 1024);
  L.mode = Mode::Recording;
  takeDisplayHooks();
  // The stream's clocks start from the backend's clock now.
  L.tick = backend::tickCount();
  L.out.kind(Kind::Tick);
  L.out.u64(L.tick);
}

uint32_t finishRecording(bool exited, int exitCode) {
  if (!recording()) return backend::tickCount();
  const uint32_t t = backend::tickCount();
  L.out.kind(Kind::End);
  L.out.i64(static_cast<int32_t>(t - L.tick));
  L.out.byte(exited ? 1 : 0);
  L.out.i64(exitCode);
  advanceTick(t);
  if (L.sink && !L.out.bytes.empty()) L.sink->append(L.out.bytes.data(), L.out.bytes.size());
  L.out.bytes.clear();
  L.sink = nullptr;
  L.mode = Mode::Live;
  giveBackDisplayHooks();
  return t;
}

void abandonRecording() {
  if (!recording()) return;
  L.out.bytes.clear();
  L.sink = nullptr;
  L.mode = Mode::Live;
  giveBackDisplayHooks();
}

void startPlayback(const uint8_t* events, size_t size, const PlaybackOptions& options) {
  resetStreamState();
  platform::setBmpReadObserver(noteBitmapRead);
  L.in = Decoder(events, size);
  L.options = options;
  L.mode = Mode::Playback;
  takeDisplayHooks();
  backend::setDrawing(options.drawing);
  platform::mixer().setHeard(options.sound);
  // The first event is the clock the run started at; a journal cut before its first block holds
  // nothing at all, and ends at once.
  if (L.in.atEnd()) return;
  if (L.in.peekByte() != static_cast<int>(Kind::Tick)) refuse("the journal's events do not start with the clock");
  L.in.byte();
  L.tick = static_cast<uint32_t>(L.in.u64());
  checkStream();
}

bool playbackAtEnd() {
  if (L.mode != Mode::Playback) return false;
  while (!L.endReached && L.in.peekByte() == static_cast<int>(Kind::Lost)) {
    L.in.byte();
    backend::loseDisplaySurfaces();
  }
  if (!L.endReached && L.in.peekByte() == static_cast<int>(Kind::End)) readEnd();
  return L.endReached || L.in.atEnd();
}

void stopPlayback() {
  if (L.mode != Mode::Playback) return;
  L.mode = Mode::Live;
  L.in = Decoder();
  giveBackDisplayHooks();
  backend::setDrawing(true);
  platform::mixer().setHeard(true);
  // The disc stops with the replay, wherever the run had left it.
  if (L.cdOpen && L.cdLibrary) {
    L.cdLibrary->stop();
    L.cdLibrary->close();
  }
  L.cdOpen = false;
  L.cdMuted = false;
  L.cdPending = 0;
}

void muteCdAudio(bool mute) {
  if (mute == L.cdMuted) return;
  L.cdMuted = mute;
  if (!L.cdOpen || !L.cdLibrary) return;
  if (mute) {
    L.cdLibrary->pause();
  } else if (L.cdPending != 0) {
    L.cdLibrary->playTrack(L.cdPending);
    L.cdPending = 0;
  } else {
    L.cdLibrary->resume();
  }
}

}  // namespace seam

// ---- the seam itself

namespace platform {

using namespace seam;
using seam::Kind;

// ---- clock.h

uint32_t tickCount() {
  if (passing()) return backend::tickCount();
  if (recording()) {
    const uint32_t t = backend::tickCount();
    L.out.kind(Kind::Tick);
    L.out.u64(t - L.tick);
    advanceTick(t);
    ++L.answers;
    return t;
  }
  expect(Kind::Tick, "tickCount");
  const uint32_t t = L.tick + static_cast<uint32_t>(L.in.u64());
  checkStream();
  advanceTick(t);
  return t;
}

LocalTime localTime() {
  if (passing()) return backend::localTime();
  if (recording()) {
    const LocalTime t = backend::localTime();
    const int64_t ms = daysFromCivil(t.year, t.month, t.day) * msPerDay + int64_t{t.hour} * 3600000 +
                       int64_t{t.minute} * 60000 + int64_t{t.second} * 1000 + t.milliseconds;
    if (sameTime(fromMs(ms), t)) {
      const int64_t offset = ms - L.tick64;
      L.out.kind(Kind::LocalTime);
      L.out.i64(offset - L.localOffset);
      L.localOffset = offset;
    } else {
      L.out.kind(Kind::LocalTimeFields);
      for (int v : {t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds}) L.out.i64(v);
    }
    ++L.answers;
    return t;
  }
  const Kind k = nextKind("localTime");
  if (k == Kind::LocalTimeFields) {
    L.in.byte();
    ++L.answers;
    LocalTime t{};
    for (int* v : {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &t.milliseconds})
      *v = static_cast<int>(L.in.i64());
    checkStream();
    return t;
  }
  expect(Kind::LocalTime, "localTime");
  L.localOffset += L.in.i64();
  checkStream();
  return fromMs(L.tick64 + L.localOffset);
}

int64_t currentTimeSeconds() {
  if (passing()) return backend::currentTimeSeconds();
  int64_t t;
  if (recording()) {
    t = backend::currentTimeSeconds();
    L.out.kind(Kind::CurrentTime);
    L.out.i64(t - L.currentTime);
    ++L.answers;
  } else {
    expect(Kind::CurrentTime, "currentTimeSeconds");
    t = L.currentTime + L.in.i64();
    checkStream();
  }
  L.currentTime = t;
  L.tick64AtCurrentTime = L.tick64;
  L.haveCurrentTime = true;
  return t;
}

void sleepMs(uint32_t milliseconds) {
  command([&] { backend::sleepMs(milliseconds); });
}

// ---- dialog.h, trace.h

void messageBox(bool ownedByWindow, const char* text, const char* caption) {
  if (passing()) return backend::messageBox(ownedByWindow, text, caption);
  if (recording()) {
    // Written once the box is answered, after what happened meanwhile (the game may have lost
    // the display while the box had the focus), with the tick of its showing.
    const uint32_t shown = backend::tickCount();
    {
      InBackend inside;
      backend::messageBox(ownedByWindow, text, caption);
    }
    L.out.kind(Kind::Box);
    L.out.i64(static_cast<int32_t>(shown - L.tick));
    ++L.answers;
    return;
  }
  expect(Kind::Box, "messageBox");
  const uint32_t t = L.tick + static_cast<uint32_t>(L.in.i64());
  checkStream();
  if (!L.options.quiet)
    backend::traceAt(t, std::string("box \"") + (caption ? caption : "") + "\" \"" + (text ? text : "") + "\"");
}

void traceEvent(const std::string& line) {
  if (passing()) return backend::traceEvent(line);
  if (recording()) {
    const uint32_t t = backend::tickCount();
    L.out.kind(Kind::Trace);
    L.out.i64(static_cast<int32_t>(t - L.tick));
    return backend::traceAt(t, line);
  }
  expect(Kind::Trace, "traceEvent");
  const uint32_t t = L.tick + static_cast<uint32_t>(L.in.i64());
  checkStream();
  if (!L.options.quiet) backend::traceAt(t, line);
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
      L.out.kind(Kind::KeyStateFail);
      ++L.answers;
      return false;
    }
    int changed = 0;
    for (int i = 0; i < 256; ++i) changed += state[i] != L.keys[i];
    L.out.kind(Kind::KeyState);
    L.out.u64(static_cast<uint64_t>(changed));
    for (int i = 0; i < 256 && changed > 0; ++i)
      if (state[i] != L.keys[i]) {
        L.out.byte(static_cast<uint8_t>(i));
        L.out.byte(state[i]);
        L.keys[i] = state[i];
      }
    ++L.answers;
    return true;
  }
  const Kind k = nextKind("readKeyboardState");
  if (k == Kind::KeyStateFail) {
    L.in.byte();
    ++L.answers;
    return false;
  }
  expect(Kind::KeyState, "readKeyboardState");
  const uint64_t changed = L.in.u64();
  if (changed > 256) refuse("the journal's events are damaged");
  for (uint64_t n = 0; n < changed; ++n) {
    const uint8_t index = L.in.byte();
    L.keys[index] = L.in.byte();
  }
  checkStream();
  std::memcpy(state, L.keys, sizeof L.keys);
  return true;
}

// ---- window.h

bool createWindow(const char* title, WindowProc proc) {
  L.coreProc = proc;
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
      InBackend inside;
      r = backend::peekMessage();
    }
    L.out.kind(Kind::Peek);
    L.out.byte(r ? 1 : 0);
    ++L.answers;
    return r;
  }
  expect(Kind::Peek, "peekMessage");
  const uint8_t v = L.in.byte();
  checkStream();
  return v != 0;
}

bool getMessage(Message& message) {
  if (passing()) return backend::getMessage(message);
  if (recording()) {
    bool r;
    {
      InBackend inside;
      r = backend::getMessage(message);
    }
    putMessage(Kind::Message, message);
    ++L.answers;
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
      InBackend inside;
      backend::waitMessage();
    }
    L.out.kind(Kind::Wait);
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
  if (L.mode == Mode::Playback && L.depth == 0) return 0;
  InBackend inside;
  return backend::defaultHandling(message);
}

void getCursorPos(int& x, int& y) {
  if (passing()) return backend::getCursorPos(x, y);
  if (recording()) {
    backend::getCursorPos(x, y);
    if (x == L.cursorX && y == L.cursorY) {
      L.out.kind(Kind::CursorSame);
    } else {
      L.out.kind(Kind::Cursor);
      L.out.i64(x);
      L.out.i64(y);
      L.cursorX = x;
      L.cursorY = y;
    }
    ++L.answers;
    return;
  }
  const Kind k = nextKind("getCursorPos");
  if (k == Kind::CursorSame) {
    L.in.byte();
    ++L.answers;
  } else {
    expect(Kind::Cursor, "getCursorPos");
    L.cursorX = static_cast<int>(L.in.i64());
    L.cursorY = static_cast<int>(L.in.i64());
    checkStream();
  }
  x = L.cursorX;
  y = L.cursorY;
}

int screenWidth() { return intAnswer(Call::ScreenWidth, backend::screenWidth); }
int screenHeight() { return intAnswer(Call::ScreenHeight, backend::screenHeight); }

// ---- display.h: the shared display runs in playback too (it draws the replay); its results
// must come out as the run had them.

namespace {

DisplayResult displayAnswer(Call call, DisplayResult real) {
  if (passing()) return real;
  if (recording()) {
    L.out.kind(Kind::Display);
    L.out.byte(static_cast<uint8_t>(call));
    L.out.byte(static_cast<uint8_t>(real));
    ++L.answers;
    return real;
  }
  expectCall(Kind::Display, call);
  const uint8_t held = L.in.byte();
  checkStream();
  if (held > static_cast<uint8_t>(DisplayResult::Failed)) refuse("the journal's events are damaged");
  if (held != static_cast<uint8_t>(real))
    refuse(std::string(callName(call)) + " gives " + std::to_string(static_cast<int>(real)) +
           " here, the recorded run had " + std::to_string(held));
  return real;
}

}  // namespace

DisplayResult flipPrimary(FlipTiming timing) {
  const DisplayResult r = displayAnswer(Call::Flip, backend::flipPrimary(timing));
  if (!passing()) {
    endFrame();
    if (L.frameObserver) L.frameObserver();
  }
  return r;
}

DisplayResult restorePrimary() { return displayAnswer(Call::RestorePrimary, backend::restorePrimary()); }

DisplayResult restoreSurface(DisplaySurface* surface) {
  return displayAnswer(Call::RestoreSurface, backend::restoreSurface(surface));
}

// The bytes a playback loads a bitmap the folder lacks from, if it has them.
const std::vector<uint8_t>* standInFor(const char* path) {
  if (L.mode != Mode::Playback || path == nullptr) return nullptr;
  const auto it = L.options.standInBitmaps.find(path);
  if (it == L.options.standInBitmaps.end() || backend::canOpenForReading(path)) return nullptr;
  return &it->second;
}

Bitmap* loadBitmapFile(const char* path) {
  if (const std::vector<uint8_t>* standIn = standInFor(path)) {
    std::unique_ptr<Bitmap, void (*)(Bitmap*)> held(backend::bitmapFromBytes(*standIn), deleteBitmap);
    checkDataFile(Call::LoadBitmap, path, held != nullptr, standIn->size(),
                  hashBytes(standIn->data(), standIn->size()));
    return held.release();
  }
  bitmapRead = {};
  bitmapRead.watching = !passing();
  Bitmap* bitmap = backend::loadBitmapFile(path);
  bitmapRead.watching = false;
  if (passing()) return bitmap;
  // A bitmap that failed is refused whatever its bytes; one that loaded is known by the bytes its
  // loader read, when they are this file's, rather than by a second read.
  const auto [readable, print] = bitmap ? loadedFingerprint(path, bitmapRead) : notRead;
  const bool ok = bitmap != nullptr && readable;
  if (recording()) {
    putDataFile(Call::LoadBitmap, ok, print.first, print.second);
    return bitmap;
  }
  // A refusal leaves the playback by an exception; the bitmap must not outlive it.
  std::unique_ptr<Bitmap, void (*)(Bitmap*)> held(bitmap, deleteBitmap);
  checkDataFile(Call::LoadBitmap, path, ok, print.first, print.second);
  return held.release();
}

// Called by the backends when the game goes to the background; an event of its own.
void loseDisplaySurfaces() {
  if (L.mode == Mode::Playback) return;  // the journal says when
  if (recording()) L.out.kind(Kind::Lost);
  backend::loseDisplaySurfaces();
}

// ---- screen.h: what the display asks of the backend's screen

namespace screen {

bool open() {
  if (passing()) return backend::screen::open();
  if (recording()) {
    const bool r = backend::screen::open();
    putBool(Call::ScreenOpen, r);
    return r;
  }
  if (L.options.drawing) backend::screen::open();
  return takeBool(Call::ScreenOpen);
}

void close() { backend::screen::close(); }
void show(const uint16_t* pixels, int pitch, const uint64_t* rowSignatures, bool waitForRefresh) {
  if (L.mode != Mode::Playback || !L.presenter)
    return backend::screen::show(pixels, pitch, rowSignatures, waitForRefresh);
  L.presented.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(L.presented.data() + static_cast<size_t>(y) * width, pixels + static_cast<ptrdiff_t>(y) * pitch,
                width * sizeof(uint16_t));
  if (!L.presenter(L.presented.data(), width)) return;
  InBackend inside;
  backend::screen::show(L.presented.data(), width, nullptr, waitForRefresh);
}
bool inForeground() { return boolAnswer(Call::ScreenForeground, backend::screen::inForeground); }

}  // namespace screen

// ---- files.h, process.h

std::optional<std::vector<uint8_t>> readFileStart(std::string_view gameName, size_t maxBytes) {
  if (passing()) return backend::readFileStart(gameName, maxBytes);
  if (recording()) {
    auto bytes = backend::readFileStart(gameName, maxBytes);
    L.out.kind(Kind::FileBytes);
    L.out.byte(bytes ? 1 : 0);
    if (bytes) {
      L.out.u64(bytes->size());
      L.out.raw(bytes->data(), bytes->size());
    }
    ++L.answers;
    return bytes;
  }
  expect(Kind::FileBytes, "readFileStart");
  if (L.in.byte() == 0) {
    checkStream();
    return std::nullopt;
  }
  const uint64_t size = L.in.u64();
  if (size > maxBytes || size > L.in.left()) refuse("the journal's events are damaged");
  const uint8_t* p = L.in.raw(static_cast<size_t>(size));
  checkStream();
  return std::vector<uint8_t>(p, p + size);
}

bool canOpenForReading(std::string_view gameName) {
  return boolAnswer(Call::CanOpen, [&] { return backend::canOpenForReading(gameName); });
}

// A replay writes nothing unless asked to (game-script writes the files as the run did): the
// run's answer stands in for the write.
bool overwriteExistingFile(std::string_view gameName, std::span<const uint8_t> content) {
  if (L.mode == Mode::Playback && L.depth == 0 && L.options.writeFiles) {
    InBackend inside;
    backend::overwriteExistingFile(gameName, content);
  }
  return boolAnswer(Call::Overwrite, [&] { return backend::overwriteExistingFile(gameName, content); });
}

namespace {

void putFileBytes(std::span<const uint8_t> bytes) {
  L.out.kind(Kind::FileBytes);
  L.out.byte(1);
  L.out.u64(bytes.size());
  L.out.raw(bytes.data(), bytes.size());
  ++L.answers;
}

}  // namespace

// The file's content as it was at the moment of the rewrite is an answer: the core's update makes
// the new content from it.
bool updateExistingFile(std::string_view gameName, size_t maxBytes,
                        const std::function<std::vector<uint8_t>(std::span<const uint8_t> current)>& update) {
  if (passing()) return backend::updateExistingFile(gameName, maxBytes, update);
  if (recording()) {
    const bool r = backend::updateExistingFile(gameName, maxBytes, [&](std::span<const uint8_t> current) {
      putFileBytes(current);
      return update(current);
    });
    putBool(Call::Update, r);
    return r;
  }
  if (nextKind("updateExistingFile") == Kind::FileBytes) {
    const std::optional<std::vector<uint8_t>> current = readFileStart(gameName, maxBytes);
    const std::vector<uint8_t> content = update(current ? *current : std::vector<uint8_t>{});
    if (L.options.writeFiles) {
      InBackend inside;
      backend::updateExistingFile(gameName, maxBytes, [&](std::span<const uint8_t>) { return content; });
    }
  }
  return takeBool(Call::Update);
}

void removeStaleTemporaries(std::string_view gameName) {
  command([&] { backend::removeStaleTemporaries(gameName); });
}

// A replay runs no outside program: the run's exit status stands in for it.
int runCommand(const std::string& line) {
  traceEvent("command " + line);
  return intAnswer(Call::RunCommand, [&] { return backend::runCommand(line); });
}

// ---- sound.h, midi.h

bool openSoundOutput() {
  if (passing()) return backend::openSoundOutput();
  if (recording()) {
    const bool r = backend::openSoundOutput();
    putBool(Call::SoundOpen, r);
    return r;
  }
  const bool r = takeBool(Call::SoundOpen);
  if (r && L.options.sound) backend::openSoundOutput();
  return r;
}

void closeSoundOutput() {
  InBackend inside;
  backend::closeSoundOutput();
}

bool readSoundFile(const char* path, std::vector<uint8_t>& bytes) {
  const bool ok = backend::readSoundFile(path, bytes);
  if (passing()) return ok;
  const uint64_t size = ok ? bytes.size() : 0, hash = ok ? hashBytes(bytes.data(), bytes.size()) : 0;
  if (recording())
    putDataFile(Call::ReadSound, ok, size, hash);
  else
    checkDataFile(Call::ReadSound, path, ok, size, hash);
  return ok;
}

bool openMidiPerformance() {
  if (passing()) return backend::openMidiPerformance();
  if (recording()) {
    const bool r = backend::openMidiPerformance();
    putBool(Call::MidiOpen, r);
    return r;
  }
  const bool r = takeBool(Call::MidiOpen);
  if (r && L.options.sound) backend::openMidiPerformance();
  return r;
}

MidiSong* loadMidiSong(const char* path) {
  MidiSong* song = backend::loadMidiSong(path);
  if (passing()) return song;
  const auto [readable, print] = fileFingerprint(path);
  const bool ok = song != nullptr && readable;
  if (recording())
    putDataFile(Call::LoadMidi, ok, print.first, print.second);
  else
    checkDataFile(Call::LoadMidi, path, ok, print.first, print.second);
  return song;
}

void playMidiSong(MidiSong* song, int repeats) {
  InBackend inside;
  backend::playMidiSong(song, repeats);
}

void stopMidiPerformance() {
  InBackend inside;
  backend::stopMidiPerformance();
}

bool midiPerformancePlaying() {
  return boolAnswer(Call::MidiPlaying, [] {
    InBackend inside;
    return backend::midiPerformancePlaying();
  });
}

int32_t midiMusicTime() {
  if (passing()) return backend::midiMusicTime();
  // Music time runs with the tick counter: stored as the change of their difference.
  if (recording()) {
    const int32_t t = backend::midiMusicTime();
    const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(t) - L.tick);
    putInt(Call::MidiTime, int64_t{offset} - L.musicOffset);
    L.musicOffset = offset;
    return t;
  }
  L.musicOffset = static_cast<int32_t>(L.musicOffset + takeInt(Call::MidiTime));
  return static_cast<int32_t>(L.tick + static_cast<uint32_t>(L.musicOffset));
}

}  // namespace platform

// ---- libXon: the core calls it by name; the link sends those calls here (-Wl,--wrap).

namespace seam::layer {

namespace {

int32_t (*libraryCall(Call call, const CdLibrary& library))() {
  switch (call) {
    case Call::CdInit: return library.init;
    case Call::CdTracks: return library.trackCount;
    case Call::CdIsPlaying: return library.isPlaying;
    case Call::CdPause: return library.pause;
    case Call::CdResume: return library.resume;
    case Call::CdStop: return library.stop;
    case Call::CdClose: return library.close;
    default: return library.midiUnload;
  }
}

// An on-screen replay plays the run's CD music: after the journal's answer, the disc here is
// opened, started, stopped and closed as the run's was. What it answers goes nowhere, so a
// missing disc changes nothing the replay sees. The run's other calls (the track count, whether
// it plays, the pause and resume that ask whether the disc is still there) are its own.
void followOnDisc(Call call, int32_t track, const CdLibrary& library) {
  if (L.mode != Mode::Playback || L.depth > 0 || !L.options.sound) return;
  InBackend inside;
  L.cdLibrary = &library;
  switch (call) {
    case Call::CdInit:
      L.cdOpen = true;
      L.cdPending = 0;
      library.init();
      break;
    case Call::CdPlay:
      if (L.cdMuted) {
        library.stop();
        L.cdPending = track;
      } else {
        L.cdPending = 0;
        library.playTrack(track);
      }
      break;
    case Call::CdStop:
      L.cdPending = 0;
      library.stop();
      break;
    case Call::CdClose:
      L.cdOpen = false;
      L.cdPending = 0;
      library.close();
      break;
    default: break;
  }
}

}  // namespace

int32_t cdCall(Call call, const CdLibrary& library) {
  const int32_t answer = intAnswer(call, libraryCall(call, library));
  followOnDisc(call, 0, library);
  return answer;
}

int32_t cdPlayTrack(int32_t track, const CdLibrary& library) {
  const int32_t answer = intAnswer(Call::CdPlay, [&] { return library.playTrack(track); });
  followOnDisc(Call::CdPlay, track, library);
  return answer;
}

}  // namespace seam::layer
