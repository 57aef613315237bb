// The display: the shared display runs in playback too (it draws the replay), so its results
// are checked against the run's; a bitmap loaded is known by its bytes; the loss of the
// display is an event of its own.
#include "platform/journal/layer.h"

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/common/bmp.h"
#include "platform/common/display_hooks.h"
#include "platform/common/screen.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/journal/backend.h"

namespace seam::layer {

namespace {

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
  if (auto it = run.fileCache.find(key); it != run.fileCache.end()) return it->second;
  if (read.seen && read.hostPath == platform::hostPath(key)) return run.fileCache[key] = {true, read.print};
  return fileFingerprint(gameName);
}

// A display set-up step failing is the backend's answer (game-script makes steps fail on request).
bool stepFails(const char* step) {
  const auto asked = [step] { return run.backendHooks.stepFails && run.backendHooks.stepFails(step); };
  if (run.depth > 0 || run.mode == Mode::Live) return asked();
  if (recording()) {
    const bool r = asked();
    putBool(Call::DisplayStep, r);
    return r;
  }
  return takeBool(Call::DisplayStep);
}

}  // namespace

void takeDisplayHooks() {
  platform::setBmpReadObserver(noteBitmapRead);
  if (run.hooksTaken) return;
  run.backendHooks = platform::displayHooks();
  run.hooksTaken = true;
  platform::setDisplayHooks({stepFails, run.backendHooks.flipped});
}

void giveBackDisplayHooks() {
  if (!run.hooksTaken) return;
  platform::setDisplayHooks(run.backendHooks);
  run.hooksTaken = false;
}

}  // namespace seam::layer

namespace platform {

using namespace seam;
using namespace seam::layer;

// ---- display.h: the shared display runs in playback too (it draws the replay); its results
// must come out as the run had them.

namespace {

DisplayResult displayAnswer(Call call, DisplayResult real) {
  if (passing()) return real;
  if (recording()) {
    run.out.kind(Kind::Display);
    run.out.byte(static_cast<uint8_t>(call));
    run.out.byte(static_cast<uint8_t>(real));
    ++run.answers;
    return real;
  }
  expectCall(Kind::Display, call);
  const uint8_t held = run.in.byte();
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
    if (run.frameObserver) run.frameObserver();
  }
  return r;
}

DisplayResult restorePrimary() { return displayAnswer(Call::RestorePrimary, backend::restorePrimary()); }

DisplayResult restoreSurface(DisplaySurface* surface) {
  return displayAnswer(Call::RestoreSurface, backend::restoreSurface(surface));
}

namespace {

// The bytes a playback loads a bitmap the folder lacks from, if it has them.
const std::vector<uint8_t>* standInFor(const char* path) {
  if (run.mode != Mode::Playback || path == nullptr) return nullptr;
  const auto it = run.options.standInBitmaps.find(path);
  if (it == run.options.standInBitmaps.end() || backend::canOpenForReading(path)) return nullptr;
  return &it->second;
}

}  // namespace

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
  if (run.mode == Mode::Playback) return;  // the journal says when
  if (recording()) run.out.kind(Kind::Lost);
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
  if (run.options.drawing) backend::screen::open();
  return takeBool(Call::ScreenOpen);
}

void close() { backend::screen::close(); }
void show(const uint16_t* pixels, int pitch, const uint64_t* rowSignatures, bool waitForRefresh) {
  if (run.mode != Mode::Playback || !run.presenter)
    return backend::screen::show(pixels, pitch, rowSignatures, waitForRefresh);
  run.presented.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(run.presented.data() + static_cast<size_t>(y) * width, pixels + static_cast<ptrdiff_t>(y) * pitch,
                width * sizeof(uint16_t));
  if (!run.presenter(run.presented.data(), width)) return;
  Aside inside;
  backend::screen::show(run.presented.data(), width, nullptr, waitForRefresh);
}
bool inForeground() { return boolAnswer(Call::ScreenForeground, backend::screen::inForeground); }

}  // namespace screen

}  // namespace platform
