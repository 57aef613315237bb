// What the recording layer's files share: the run's state (the mode, the stream and what its
// answers are relative to), reading and writing the stream, and the forms every seam call takes
// (passed on live, passed on and recorded, or answered from the journal). Each service's calls are
// in a file of their own: clock.cpp, window.cpp (the window, the keyboard, boxes and trace
// lines), display.cpp, files.cpp (files and commands), sound.cpp, midi.cpp, disc.cpp (libXon's
// CD calls, which cd.cpp sends here); stream.cpp holds the stream and the layer's controls.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/display_hooks.h"
#include "platform/journal/events.h"
#include "platform/journal/seam.h"
#include "platform/window.h"

namespace seam::layer {

// libXon's own functions (__real_*), which only cd.cpp can name: the link gives them that name
// only in programs whose core calls the library.
struct CdLibrary {
  int32_t (*init)();
  int32_t (*trackCount)();
  int32_t (*playTrack)(int32_t track);
  int32_t (*isPlaying)();
  int32_t (*pause)();
  int32_t (*resume)();
  int32_t (*stop)();
  int32_t (*close)();
  int32_t (*midiUnload)();
};

// A file's fingerprint: whether it could be read, its size and its hash.
using Fingerprint = std::pair<bool, std::pair<uint64_t, uint64_t>>;
constexpr Fingerprint notRead{false, {0, 0}};

struct State {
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

// The one run of the program: live, recorded or played back.
extern State run;

// A call passes straight to the backend: live, or from inside the backend (run.depth > 0, an
// Aside alive).
inline bool passing() { return run.mode == Mode::Live || run.depth > 0; }
inline bool recording() { return run.mode == Mode::Recording; }

// ---- the stream (stream.cpp)

void resetStreamState();
void advanceTick(uint32_t t);
std::string frameText();
[[noreturn]] void refuse(const std::string& what);
// The kind of the next event, after applying the display losses before it.
Kind nextKind(const char* call);
void checkStream();
void expect(Kind kind, const char* call);
// An answer tagged with its call: Bool, Int, Display, DataFile.
void expectCall(Kind kind, Call call);
void readEnd();
void putBool(Call call, bool value);
bool takeBool(Call call);
void putInt(Call call, int64_t value);
int64_t takeInt(Call call);
// A frame was shown: the events so far go to the sink.
void endFrame();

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
      Aside inside;
      r = ask();
    }
    putInt(call, r);
    return r;
  }
  return static_cast<int32_t>(takeInt(call));
}

// Calls without an answer: passed on live and recording, dropped in playback.
template <class F>
void command(F&& work) {
  if (run.mode == Mode::Playback && run.depth == 0) return;
  Aside inside;
  work();
}

// ---- data files (files.cpp)

// A file's size and hash as the layer reads it itself; (false, ...) when it cannot be read.
Fingerprint fileFingerprint(const char* gameName);
void putDataFile(Call call, bool ok, uint64_t size, uint64_t hash);
// Playback loaded the file itself: it must be the one the run had.
void checkDataFile(Call call, const char* path, bool ok, uint64_t size, uint64_t hash);

// ---- the display (display.cpp)

// The layer stands in for the backend's display hooks and watches the bitmaps loaded, from the
// start of a recording or a playback to its end.
void takeDisplayHooks();
void giveBackDisplayHooks();

// ---- the window (window.cpp)

// The window procedure the backend is given.
long layerProc(const platform::Message& message);

// ---- the CD (disc.cpp)

// A CD call answered by the library (live, recording) or by the journal (playback; with sound
// on, the disc here is then also started and stopped as the run's was).
int32_t cdCall(Call call, const CdLibrary& library);
int32_t cdPlayTrack(int32_t track, const CdLibrary& library);

// The disc a playback opened is stopped and closed.
void closeFollowedDisc();

}  // namespace seam::layer
