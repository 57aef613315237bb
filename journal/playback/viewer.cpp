// The replay viewer. The core plays the journal back as ever; the viewer owns the window (made
// before the core asks for one, which it is then only told it got), paces the frames by the
// run's own clock at the chosen speed, takes its keys between frames, and draws its overlay on
// a copy of each picture shown, never on the game's surfaces. Sounds and music, CD music too, play
// at 1× only.
//
// Keys: Space or P pause and resume; Right or . step one frame while paused; 1 to 5 choose 1×,
// 2×, 4×, 8× or 16×; N skips to the start of the next game; Escape (or closing the window)
// leaves.
#include "journal/viewer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "journal/format.h"
#include "journal/playback.h"
#include "platform/common/surface.h"
#include "platform/common/text.h"
#include "platform/journal/backend.h"
#include "platform/journal/seam.h"
#include "platform/keys.h"
#include "rules/game_state.h"

namespace journal {

namespace {

namespace backend = platform::backend;

struct Viewer {
  ViewerOptions options;
  uint32_t lastFrame = 0;
  int speed = 1;
  bool paused = false;
  bool stepping = false;  // paused, one frame to run
  bool leaving = false;
  // Skipping to the next game: first to the end of the game under way, then to a new start.
  bool skipping = false;
  bool skipSawEnd = false;
  // Pacing: the run's tick `anchorTick` is shown at the real time `anchorReal`.
  uint32_t anchorTick = 0;
  uint32_t anchorReal = 0;
  bool anchored = false;
  uint32_t previousTick = 0;
  std::unique_ptr<platform::Font> font;
  std::vector<uint16_t> lastPicture;  // as the game drew it, without the overlay
  bool muted = false;
  std::string endNote;  // once the playback is over: how it ended, shown above the overlay line
};

Viewer* viewer = nullptr;

constexpr uint32_t kLongestPause = 3000;  // a run idle longer than this is shown this long
// A colour of its own, so the note is told apart from the game's picture beneath it.
const uint32_t kEndNoteColour = platform::rgb(255, 120, 255);

uint32_t realNow() {
  seam::Aside aside;
  return backend::tickCount();
}

void reanchor() {
  viewer->anchorTick = viewer->previousTick = seam::lastTick();
  viewer->anchorReal = realNow();
  viewer->anchored = true;
}

// The real time at which the run's tick is due at the chosen speed.
uint32_t dueTime(uint32_t tick) {
  const int32_t runTime = static_cast<int32_t>(tick - viewer->anchorTick);
  return viewer->anchorReal + static_cast<uint32_t>(runTime / viewer->speed);
}

void updateSound() {
  const bool mute = viewer->paused || viewer->skipping || viewer->speed != 1;
  if (mute == viewer->muted) return;
  viewer->muted = mute;
  seam::muteCdAudio(mute);  // the CD plays on an output of its own
  seam::Aside aside;
  backend::muteSound(mute);
}

std::string overlayText() {
  std::string text = "REPLAY  " + std::to_string(viewer->speed) + "x  frame " + std::to_string(seam::currentFrame()) +
                     " / " + std::to_string(viewer->lastFrame);
  if (viewer->skipping) text += "  skipping to the next game";
  if (viewer->paused) text += "  paused";
  return text;
}

void drawOverlay(uint16_t* pixels, int pitch) {
  if (!viewer->font) return;
  const platform::PixelView565 view{pixels, 800, 600, pitch};
  const std::string text = overlayText();
  platform::drawText(view, viewer->font.get(), 9, 583, text, platform::rgb(0, 0, 0));
  platform::drawText(view, viewer->font.get(), 8, 582, text, platform::rgb(255, 220, 80));
  if (!viewer->endNote.empty()) {
    platform::drawText(view, viewer->font.get(), 9, 565, viewer->endNote, platform::rgb(0, 0, 0));
    platform::drawText(view, viewer->font.get(), 8, 564, viewer->endNote, kEndNoteColour);
  }
}

// Shows the last picture again with the overlay as it now stands (paused, speed changed).
void showAgain() {
  if (viewer->lastPicture.empty()) return;
  std::vector<uint16_t> copy = viewer->lastPicture;
  drawOverlay(copy.data(), 800);
  seam::Aside aside;
  backend::screen::show(copy.data(), 800, nullptr, false);
}

bool present(uint16_t* pixels, int pitch) {
  viewer->lastPicture.assign(pixels, pixels + static_cast<size_t>(pitch) * 600);
  if (viewer->skipping) return false;
  // Running late by more than a frame: this picture is passed over, the next one will do.
  if (viewer->anchored && !viewer->paused) {
    if (static_cast<int32_t>(realNow() - dueTime(seam::lastTick())) > 20) return false;
  }
  drawOverlay(pixels, pitch);
  return true;
}

void key(uint32_t virtualKey) {
  switch (virtualKey) {
    case vk::Space:
    case vk::LetterA + ('P' - 'A'): viewer->paused = !viewer->paused; break;
    case vk::Right:
    case vk::OemPeriod:
      if (viewer->paused) viewer->stepping = true;
      break;
    case vk::LetterA + ('N' - 'A'):
      viewer->skipping = true;
      viewer->skipSawEnd = game.gameOver != 0;
      break;
    case vk::Escape: viewer->leaving = true; break;
    default:
      for (int i = 0; i < 5; ++i)
        if (virtualKey == vk::Digit0 + 1 + static_cast<uint32_t>(i) ||
            virtualKey == vk::Numpad0 + 1 + static_cast<uint32_t>(i))
          viewer->speed = 1 << i;
      break;
  }
}

// Takes the viewer's keys waiting in the window's queue; waits for one when asked.
void takeKeys(bool wait) {
  seam::Aside aside;
  if (wait) backend::waitMessage();
  while (backend::peekMessage()) {
    platform::Message m;
    if (!backend::getMessage(m)) {
      viewer->leaving = true;
      return;
    }
    if (m.type == platform::MessageType::KeyDown) key(m.value);
    if (m.type == platform::MessageType::Close) viewer->leaving = true;
  }
}

void leaveIfAsked() {
  if (viewer->leaving) throw seam::Ended("the replay was left at frame " + std::to_string(seam::currentFrame()));
}

void afterFrame() {
  Viewer& v = *viewer;
  const int speedBefore = v.speed;
  const bool pausedBefore = v.paused;
  takeKeys(false);
  leaveIfAsked();
  if (v.skipping) {
    if (game.gameOver) v.skipSawEnd = true;
    if (v.skipSawEnd && !game.gameOver) {
      v.skipping = false;
      reanchor();
    }
    updateSound();
    return;
  }
  if (v.stepping) {
    v.stepping = false;
    v.paused = true;
    showAgain();
  }
  while (v.paused && !v.stepping) {
    updateSound();
    showAgain();
    takeKeys(true);
    leaveIfAsked();
    if (!v.paused) reanchor();
  }
  if (v.speed != speedBefore || pausedBefore != v.paused || !v.anchored) reanchor();
  updateSound();
  // A run that sat idle (in the background, or waiting) is shown idle no longer than a moment.
  const uint32_t tick = seam::lastTick();
  const uint32_t longest = kLongestPause * static_cast<uint32_t>(v.speed);
  if (tick - v.previousTick > longest && tick - v.previousTick < 0x80000000u)
    v.anchorTick += tick - v.previousTick - longest;
  v.previousTick = tick;
  // Waits for the frame's time, taking keys meanwhile.
  for (;;) {
    const int32_t early = static_cast<int32_t>(dueTime(tick) - realNow());
    if (early <= 0) break;
    {
      seam::Aside aside;
      backend::sleepMs(static_cast<uint32_t>(std::min(early, 20)));
    }
    takeKeys(false);
    leaveIfAsked();
    if (v.paused || v.speed != speedBefore) break;
  }
}

long viewerWindowProc(const platform::Message&) { return 0; }

}  // namespace

uint16_t endNoteColour565() { return platform::colorRefTo565(kEndNoteColour); }

// How the playback ended, as the screen says it under the last picture.
std::string endNote(const PlaybackRun& run, const ReadResult& read) {
  if (run.refused) return "Refused: " + run.message;
  if (run.gameQuit) return "The end of the replay: " + run.message;
  if (run.message.rfind("the replay was left", 0) == 0) return {};
  // The cut is told in few words, so the line fits the picture.
  if (!read.complete)
    return "The journal ends early: it was cut short at frame " + std::to_string(seam::currentFrame());
  return "The end of the journal: " + run.message;
}

namespace {

// A journal refused before it plays says so on screen too, on black, until the player leaves.
int tellRefusedJournal(Viewer& state, const std::string& why) {
  state.endNote = "Refused: " + why;
  state.paused = true;
  state.lastPicture.assign(800u * 600u, 0);
  bool open = false;
  {
    seam::Aside aside;
    open = backend::screen::open();
  }
  if (open) {
    showAgain();
    while (!state.leaving && !state.options.leaveAtEnd) {
      takeKeys(true);
      showAgain();
    }
  }
  {
    seam::Aside aside;
    if (open) backend::screen::close();
    backend::destroyWindow();
  }
  viewer = nullptr;
  return 3;
}

// The journal at path, read and checked; a file that cannot be read at all (missing, a folder, a
// FIFO) is refused as a damaged journal is, on screen too, its reason naming the file by its own
// name alone, so a long folder path does not push the reason off the line.
ReadResult readForViewer(const std::string& path) {
  std::vector<uint8_t> bytes;
  ReadResult read;
  if (readFile(path, bytes, read.error)) {
    read = readJournal(bytes.data(), bytes.size());
    if (!read.ok) std::fprintf(stderr, "Quorix: %s: %s\n", path.c_str(), read.error.c_str());
    return read;
  }
  std::fprintf(stderr, "Quorix: %s\n", read.error.c_str());
  const std::string named = path + ": ";
  const std::string name = std::filesystem::path(path).filename().string();
  if (!name.empty() && read.error.starts_with(named)) read.error = name + ": " + read.error.substr(named.size());
  return read;
}

// The viewer's own window, made before the core asks for one; false when none can be made.
bool openViewerWindow() {
  seam::Aside aside;
  if (!backend::createWindow("Quorix replay", viewerWindowProc)) return false;
  backend::showWindow();
  backend::showSystemCursor(false);  // the game draws its own, as in the run
  return true;
}

std::unique_ptr<platform::Font> overlayFont() {
  platform::FontRequest request;
  request.faceName = "DejaVu Sans";
  request.height = 14;
  request.weight = platform::kFontWeightBold;
  return platform::createFont(request);
}

// Plays the journal through the core, drawing and sounding, each picture shown by the viewer.
PlaybackRun playInViewer(const ReadResult& read) {
  seam::setPresenter(present);
  PlaybackSettings settings;
  settings.drawing = true;
  settings.sound = true;
  settings.onFrame = afterFrame;
  PlaybackRun run = playJournal(read, settings);
  seam::setPresenter(nullptr);
  return run;
}

// The last picture shows how the replay ended, and stays up until the player leaves (or at once
// goes, when told to leave at the end). A journal that ends before its first picture still says
// so, on black.
void holdLastPicture(Viewer& state) {
  if (state.leaving) return;
  state.paused = true;
  if (state.lastPicture.empty()) state.lastPicture.assign(800u * 600u, 0);
  showAgain();
  while (!state.leaving && !state.options.leaveAtEnd) {
    showAgain();
    takeKeys(true);
  }
}

void closeViewerWindow() {
  seam::Aside aside;
  backend::muteSound(false);
  backend::closeSoundOutput();
  backend::destroyWindow();
}

}  // namespace

int viewJournal(const std::string& path, const ViewerOptions& options) {
  const ReadResult read = readForViewer(path);
  if (!openViewerWindow()) return read.ok ? 1 : 3;
  Viewer state;
  state.options = options;
  state.lastFrame = read.lastFrame;
  state.speed = std::clamp(options.speed, 1, 16);
  state.font = overlayFont();
  viewer = &state;
  if (!read.ok) return tellRefusedJournal(state, read.error);

  const PlaybackRun run = playInViewer(read);
  int status = 0;
  if (run.refused) {
    std::fprintf(stderr, "Quorix: %s: %s\n", path.c_str(), run.message.c_str());
    status = 3;
  }
  state.endNote = endNote(run, read);
  holdLastPicture(state);
  closeViewerWindow();
  viewer = nullptr;
  return status;
}

}  // namespace journal
