// The recording layer's stream and its controls (recording, playback, what the run says so far).
//
// The platform functions the core calls stand in front of the backend: live they pass each call on;
// recording they pass it on and write its answer as one event; in playback they read the answer
// from the journal and refuse, naming the call and the frame, when the journal holds another.
//
// Backend code that calls back into the seam while it works (the SDL event pump tracing focus
// changes, game-script's driver reading the cursor, the synthesizer reading its music time) is
// not the core asking: while a call is inside the backend (depth > 0), such calls pass straight
// through, unrecorded. Two things the backend does on its own are events of their own: the loss
// of the display surfaces, and the messages it sends to the window procedure.
#include <cstring>
#include <string>

#include "platform/common/bmp.h"
#include "platform/common/mixer.h"
#include "platform/journal/backend.h"
#include "platform/journal/layer.h"

namespace seam {

namespace backend = platform::backend;

namespace layer {

State run;

void resetStreamState() {
  run.tick = 0;
  run.tick64 = 0;
  run.localOffset = 0;
  run.musicOffset = 0;
  run.currentTime = 0;
  run.tick64AtCurrentTime = 0;
  run.haveCurrentTime = false;
  run.cursorX = run.cursorY = 0;
  std::memset(run.keys, 0, sizeof run.keys);
  run.flips = 0;
  run.answers = 0;
  run.endReached = false;
  run.runQuit = false;
  run.fileCache.clear();
  run.streamUsed = true;
}

void advanceTick(uint32_t t) {
  run.tick64 += static_cast<int32_t>(t - run.tick);
  run.tick = t;
}

std::string frameText() { return "frame " + std::to_string(currentFrame()); }

[[noreturn]] void refuse(const std::string& what) { throw Refused("journal refused at " + frameText() + ": " + what); }

[[noreturn]] void endOfEvents(const char* call) {
  if (run.endReached && run.runQuit)
    refuse(std::string("the game asks for ") + call + ", but the recorded run had quit here");
  if (run.endReached) throw Ended("the journal ends at " + frameText() + " (the recorded run stopped there)");
  if (!run.options.complete)
    throw Ended("the journal ends at " + frameText() + ", where it was cut short (the game asks for " +
                std::string(call) + ")");
  refuse(std::string("the game asks for ") + call + ", but the journal holds nothing more");
}

// The kind of the next event, after applying the display losses before it.
Kind nextKind(const char* call) {
  for (;;) {
    if (run.endReached || run.in.atEnd()) endOfEvents(call);
    const int k = run.in.peekByte();
    if (k == static_cast<int>(Kind::Lost)) {
      run.in.byte();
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
  if (run.in.bad()) refuse("the journal's events are damaged");
}

void expect(Kind kind, const char* call) {
  const Kind got = nextKind(call);
  if (got != kind) refuse(std::string("the game asks for ") + call + ", the journal holds " + kindName(got) + " here");
  run.in.byte();
  ++run.answers;
}

// An answer tagged with its call: Bool, Int, Display, DataFile.
void expectCall(Kind kind, Call call) {
  const char* name = callName(call);
  const Kind got = nextKind(name);
  if (got != kind) refuse(std::string("the game asks for ") + name + ", the journal holds " + kindName(got) + " here");
  run.in.byte();
  const auto held = static_cast<Call>(run.in.byte());
  checkStream();
  if (held != call)
    refuse(std::string("the game asks for ") + name + ", the journal holds " + callName(held) + " here");
  ++run.answers;
}

void readEnd() {
  run.in.byte();
  advanceTick(run.tick + static_cast<uint32_t>(run.in.i64()));
  run.runQuit = run.in.byte() != 0;
  run.in.i64();
  checkStream();
  run.endReached = true;
}

void putBool(Call call, bool value) {
  run.out.kind(Kind::Bool);
  run.out.byte(static_cast<uint8_t>(call));
  run.out.byte(value ? 1 : 0);
  ++run.answers;
}

bool takeBool(Call call) {
  expectCall(Kind::Bool, call);
  const uint8_t v = run.in.byte();
  checkStream();
  if (v > 1) refuse("the journal's events are damaged");
  return v != 0;
}

void putInt(Call call, int64_t value) {
  run.out.kind(Kind::Int);
  run.out.byte(static_cast<uint8_t>(call));
  run.out.i64(value);
  ++run.answers;
}

int64_t takeInt(Call call) {
  expectCall(Kind::Int, call);
  const int64_t v = run.in.i64();
  checkStream();
  return v;
}

void endFrame() {
  ++run.flips;
  if (!recording() || !run.sink) return;
  if (!run.out.bytes.empty()) run.sink->append(run.out.bytes.data(), run.out.bytes.size());
  run.out.bytes.clear();
  run.sink->endFrame(static_cast<uint32_t>(currentFrame()));
}

}  // namespace layer

using namespace layer;

// ---- the layer's own controls

Mode mode() { return run.mode; }
void setFrameCounter(uint64_t (*counter)()) { run.frameCounter = counter; }
uint64_t currentFrame() { return run.frameCounter ? run.frameCounter() : run.flips; }
void setFrameObserver(void (*observer)()) { run.frameObserver = observer; }
void setPresenter(bool (*presenter)(uint16_t* pixels, int pitch)) { run.presenter = presenter; }
Aside::Aside() { ++run.depth; }
Aside::~Aside() { --run.depth; }
uint64_t answerCount() { return run.answers; }
uint32_t lastTick() { return run.tick; }

int64_t wallClock() {
  if (!run.haveCurrentTime) return 0;
  return run.currentTime + (run.tick64 - run.tick64AtCurrentTime) / 1000;
}

void logLine(const std::string& line) {
  backend::traceAt(run.streamUsed || run.mode != Mode::Live ? run.tick : backend::tickCount(), line);
}

void startRecording(Sink& sink) {
  resetStreamState();
  run.sink = &sink;
  run.out.bytes.clear();
  run.out.bytes.reserve(64 * 1024);
  run.mode = Mode::Recording;
  takeDisplayHooks();
  // The stream's clocks start from the backend's clock now.
  run.tick = backend::tickCount();
  run.out.kind(Kind::Tick);
  run.out.u64(run.tick);
}

uint32_t finishRecording(bool exited, int exitCode) {
  if (!recording()) return backend::tickCount();
  const uint32_t t = backend::tickCount();
  run.out.kind(Kind::End);
  run.out.i64(static_cast<int32_t>(t - run.tick));
  run.out.byte(exited ? 1 : 0);
  run.out.i64(exitCode);
  advanceTick(t);
  if (run.sink && !run.out.bytes.empty()) run.sink->append(run.out.bytes.data(), run.out.bytes.size());
  run.out.bytes.clear();
  run.sink = nullptr;
  run.mode = Mode::Live;
  giveBackDisplayHooks();
  return t;
}

void abandonRecording() {
  if (!recording()) return;
  run.out.bytes.clear();
  run.sink = nullptr;
  run.mode = Mode::Live;
  giveBackDisplayHooks();
}

void startPlayback(const uint8_t* events, size_t size, const PlaybackOptions& options) {
  resetStreamState();
  run.in = Decoder(events, size);
  run.options = options;
  run.mode = Mode::Playback;
  takeDisplayHooks();
  backend::setDrawing(options.drawing);
  platform::mixer().setHeard(options.sound);
  // The first event is the clock the run started at; a journal cut before its first block holds
  // nothing at all, and ends at once.
  if (run.in.atEnd()) return;
  if (run.in.peekByte() != static_cast<int>(Kind::Tick)) refuse("the journal's events do not start with the clock");
  run.in.byte();
  run.tick = static_cast<uint32_t>(run.in.u64());
  checkStream();
}

bool playbackAtEnd() {
  if (run.mode != Mode::Playback) return false;
  while (!run.endReached && run.in.peekByte() == static_cast<int>(Kind::Lost)) {
    run.in.byte();
    backend::loseDisplaySurfaces();
  }
  if (!run.endReached && run.in.peekByte() == static_cast<int>(Kind::End)) readEnd();
  return run.endReached || run.in.atEnd();
}

void stopPlayback() {
  if (run.mode != Mode::Playback) return;
  run.mode = Mode::Live;
  run.in = Decoder();
  giveBackDisplayHooks();
  backend::setDrawing(true);
  platform::mixer().setHeard(true);
  // The disc stops with the replay, wherever the run had left it.
  closeFollowedDisc();
}

}  // namespace seam
