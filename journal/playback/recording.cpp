/*
 * Hands the seam's event bytes to a journal writer and looks at the core's records after each
 * frame, marking the journal as kept once a game takes a table row. The static frame callback
 * finds its object through `current`, so a second Recording would take the callback over.
 */
#include "journal/recording.h"

namespace journal {

namespace {
Recording* current = nullptr;
}  // namespace

Recording::Recording(Writer& writer) : writer_(writer) {
  current = this;
  active_ = true;
  countFramesOfTheGame();
  seam::setFrameObserver(afterFrame);
  seam::startRecording(*this);
}

Recording::~Recording() {
  if (active_) seam::abandonRecording();
  seam::setFrameObserver(nullptr);
  if (current == this) current = nullptr;
}

uint32_t Recording::finish(bool quit, int exitCode) {
  if (!active_) return seam::lastTick();
  active_ = false;
  seam::setFrameObserver(nullptr);
  return seam::finishRecording(quit, exitCode);
}

void Recording::append(const void* data, size_t size) { writer_.append(data, size); }

// A writer that failed has said so once on standard error; the game plays on unrecorded.
void Recording::endFrame(uint32_t frame) {
  writer_.endFrame(frame);
  if (writer_.failed()) {
    // Cleared so that later frames are not watched and the destructor does not abandon the
    // recording again.
    active_ = false;
    seam::abandonRecording();
  }
}

void Recording::afterFrame() {
  Recording* r = current;
  if (!r || !r->active_) return;
  if (r->watch_.observe(static_cast<uint32_t>(seam::currentFrame()), seam::wallClock(), r->games_))
    r->writer_.markKept();
}

}  // namespace journal
