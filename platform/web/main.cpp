// The game program in a page. The page calls web_watch with a journal to show that run (the
// /watch page), or web_play to run the game itself, recorded (the /play page); either runs the
// core's own entry point once, and the page makes a fresh instance for another run. The watch keeps the
// run's own pace at the chosen speed and takes the page's controls between frames: pause, one
// frame, speeds 1x to 16x, a run forward to a chosen frame or to the journal's end. A jump back
// is a fresh instance run forward to the frame (the page does that). When the journal ends the
// page gets the final state dump, the same JSON game-script writes.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "journal/format.h"
#include "journal/playback.h"
#include "journal/recording.h"
#include "platform/journal/backend.h"
#include "platform/journal/seam.h"
#include "platform/web/backend.h"
#include "shell/main_loop.h"
#include "tools/game-script/dump.h"

namespace {

namespace backend = platform::backend;

struct Watch {
  uint32_t lastFrame = 0;
  int speed = 1;
  bool paused = false;
  bool stepping = false;
  // Running forward without showing or pacing: to targetFrame, or to the end.
  uint64_t targetFrame = 0;
  bool toEnd = false;
  // Pacing: the run's tick anchorTick is shown at the real time anchorReal.
  uint32_t anchorTick = 0;
  uint32_t anchorReal = 0;
  bool anchored = false;
  uint32_t previousTick = 0;
  uint32_t lastYield = 0;
  bool muted = false;
  bool leaving = false;               // the page made another instance: this one ends at its next frame
  std::vector<uint16_t> lastPicture;  // the last picture the run showed
  std::set<uint64_t> pictureFrames;   // frames whose picture the page asked for
};

Watch watch;

constexpr uint32_t kLongestPause = 3000;  // a run idle longer than this is shown this long
constexpr uint32_t kLongestBusy = 40;     // a run forward gives the page its turn this often

uint32_t realNow() {
  seam::Aside aside;
  return backend::tickCount();
}

bool runningForward() { return watch.toEnd || seam::currentFrame() < watch.targetFrame; }

void reanchor() {
  watch.anchorTick = watch.previousTick = seam::lastTick();
  watch.anchorReal = realNow();
  watch.anchored = true;
}

uint32_t dueTime(uint32_t tick) {
  const int32_t runTime = static_cast<int32_t>(tick - watch.anchorTick);
  return watch.anchorReal + static_cast<uint32_t>(runTime / watch.speed);
}

EM_JS(void, pageStatus, (double frame, double lastFrame, int paused, int speed, int forward), {
  if (Module.quorixStatus) Module.quorixStatus(frame, lastFrame, !!paused, speed, !!forward);
});
EM_JS(void, pagePictureOfFrame, (double frame), {
  if (Module.quorixPictureOfFrame) Module.quorixPictureOfFrame(frame);
});
EM_JS(void, pageGameEnded, (int exitCode, const char* journal), {
  if (Module.quorixGameEnded) Module.quorixGameEnded(exitCode, UTF8ToString(journal));
});
EM_JS(void, pageDone, (int refused, const char* message, const char* dump), {
  if (Module.quorixDone) Module.quorixDone(!!refused, UTF8ToString(message), UTF8ToString(dump));
});

void tellPage() {
  pageStatus(static_cast<double>(seam::currentFrame()), watch.lastFrame, watch.paused ? 1 : 0, watch.speed,
             runningForward() ? 1 : 0);
}

void updateSound() {
  const bool mute = watch.paused || runningForward() || watch.speed != 1;
  if (mute == watch.muted) return;
  watch.muted = mute;
  seam::Aside aside;
  backend::muteSound(mute);
}

void showAgain() {
  if (watch.lastPicture.empty()) return;
  web::showPicture(watch.lastPicture.data(), 800);
}

bool present(uint16_t* pixels, int pitch) {
  watch.lastPicture.assign(pixels, pixels + static_cast<size_t>(pitch) * 600);
  if (watch.pictureFrames.count(seam::currentFrame())) {
    web::showPicture(pixels, pitch);
    pagePictureOfFrame(static_cast<double>(seam::currentFrame()));
  }
  if (runningForward()) return false;
  // Running late by more than a frame: this picture is passed over, the next one will do.
  if (watch.anchored && !watch.paused && static_cast<int32_t>(realNow() - dueTime(seam::lastTick())) > 20) return false;
  return true;
}

// The page's turn, while the run goes forward without pause.
void yieldNowAndThen() {
  const uint32_t now = realNow();
  if (now - watch.lastYield < kLongestBusy) return;
  tellPage();
  seam::Aside aside;
  web::yieldBriefly();
  watch.lastYield = realNow();
}

void leaveIfAsked() {
  if (watch.leaving) throw seam::Ended("the replay was left at frame " + std::to_string(seam::currentFrame()));
}

void afterFrame() {
  leaveIfAsked();
  if (runningForward()) {
    updateSound();
    yieldNowAndThen();
    if (!runningForward()) reanchor();
    return;
  }
  const int speedBefore = watch.speed;
  const bool pausedBefore = watch.paused;
  if (watch.stepping) {
    watch.stepping = false;
    watch.paused = true;
  }
  tellPage();
  while (watch.paused && !watch.stepping && !runningForward()) {
    updateSound();
    {
      seam::Aside aside;
      backend::sleepMs(16);
    }
    leaveIfAsked();
    if (!watch.paused) reanchor();
  }
  if (watch.speed != speedBefore || pausedBefore != watch.paused || !watch.anchored) reanchor();
  if (runningForward()) return;
  updateSound();
  const uint32_t tick = seam::lastTick();
  const uint32_t longest = kLongestPause * static_cast<uint32_t>(watch.speed);
  if (tick - watch.previousTick > longest && tick - watch.previousTick < 0x80000000u)
    watch.anchorTick += tick - watch.previousTick - longest;
  watch.previousTick = tick;
  // Waits for the frame's time; always gives the page a turn at least now and then.
  bool slept = false;
  for (;;) {
    const int32_t early = static_cast<int32_t>(dueTime(tick) - realNow());
    if (early <= 0) break;
    {
      seam::Aside aside;
      backend::sleepMs(static_cast<uint32_t>(std::min(early, 20)));
    }
    leaveIfAsked();
    slept = true;
    if (watch.paused || watch.speed != speedBefore || runningForward()) break;
  }
  if (slept)
    watch.lastYield = realNow();
  else
    yieldNowAndThen();
}

long watchWindowProc(const platform::Message&) { return 0; }

}  // namespace

extern "C" {

// The page's controls of the watch: 0 pause (value 1) or play (0); 1 one frame on; 2 the speed
// (1, 2, 4, 8 or 16); 3 run forward to frame `value`; 4 run forward to the end; 5 leave (the
// page has made another instance).
EMSCRIPTEN_KEEPALIVE void web_control(int what, double value) {
  switch (what) {
    case 0: watch.paused = value != 0; break;
    case 1:
      if (watch.paused) watch.stepping = true;
      break;
    case 2: {
      const int speed = static_cast<int>(value);
      if (speed == 1 || speed == 2 || speed == 4 || speed == 8 || speed == 16) watch.speed = speed;
      break;
    }
    case 3: watch.targetFrame = static_cast<uint64_t>(std::max(value, 0.0)); break;
    case 4: watch.toEnd = true; break;
    case 5: watch.leaving = true; break;
    default: break;
  }
}

// The page wants the picture shown at this frame (Module.quorixPictureOfFrame is called with it,
// the picture on the canvas), whether or not the run shows it.
EMSCRIPTEN_KEEPALIVE void web_picture_at(double frame) { watch.pictureFrames.insert(static_cast<uint64_t>(frame)); }

// Plays the journal in bytes; returns 0 when it played to its end, 3 when it was refused. Without
// drawing (a replay that wants only the end, under node) no pixel is moved and nothing shown.
EMSCRIPTEN_KEEPALIVE int web_watch(const uint8_t* bytes, int size, int drawing) {
  const journal::ReadResult read = journal::readJournal(bytes, static_cast<size_t>(std::max(size, 0)));
  if (!read.ok) {
    pageDone(1, read.error.c_str(), "");
    return 3;
  }
  {
    seam::Aside aside;
    if (!backend::createWindow("Quorix replay", watchWindowProc)) return 1;
    backend::showWindow();
  }
  watch.lastFrame = read.lastFrame;
  web::setPacedByRefresh(false);
  seam::setPresenter(present);
  journal::PlaybackSettings settings;
  settings.drawing = drawing != 0;
  settings.sound = drawing != 0;
  settings.writeFiles = true;
  settings.onFrame = afterFrame;
  const journal::PlaybackRun run = journal::playJournal(read, settings);
  seam::setPresenter(nullptr);
  watch.toEnd = false;
  watch.targetFrame = 0;
  watch.paused = true;
  showAgain();
  tellPage();
  {
    seam::Aside aside;
    backend::muteSound(true);
    if (watch.leaving) backend::closeSoundOutput();
  }
  const std::string dump = dumpState(seam::lastTick());
  pageDone(run.refused ? 1 : 0, run.message.c_str(), dump.c_str());
  return run.refused ? 3 : 0;
}

// The game's state as it stands, the JSON game-script dumps (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* web_dump() {
  static std::string dump;
  dump = dumpState(seam::lastTick());
  return dump.c_str();
}

// The journal of the run the page plays (/play): the page reads it from here to send a game that
// took a row of the local table, as inet sends one from the replays folder.
constexpr const char* kPlayJournal = "/replays/play.qrj";

// Runs the game itself in the page, recorded; returns the game's exit code. The page has put the
// player's own local table and settings into the game folder first.
EMSCRIPTEN_KEEPALIVE int web_play() {
  mkdir("/replays", 0755);
  unlink(kPlayJournal);
  journal::Writer::Options options;
  options.compressionLevel = 9;  // compressed on the game's own thread here: quicker
  journal::Writer writer(options);
  std::string error;
  std::unique_ptr<journal::Recording> recording;
  if (writer.open(kPlayJournal, error))
    recording = std::make_unique<journal::Recording>(writer);
  else
    std::fprintf(stderr, "Quorix: this game is not recorded: %s\n", error.c_str());
  const int exitCode = WinMain(1);
  if (recording) recording->finish(true, exitCode);
  recording.reset();
  writer.close();
  pageGameEnded(exitCode, writer.path().c_str());
  return exitCode;
}

}  // extern "C"

int main() { return 0; }
