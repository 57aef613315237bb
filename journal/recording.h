// Recording a run: the seam's events go to a journal writer, frame by frame, and a game that
// takes a row of the local table marks the journal as one to keep.
#pragma once
#include <cstdint>
#include <vector>

#include "journal/format.h"
#include "journal/playback.h"
#include "platform/journal/seam.h"

namespace journal {

class Recording : public seam::Sink {
 public:
  // Starts recording into writer (open); one recording at a time.
  explicit Recording(Writer& writer);
  ~Recording() override;
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Ends the run's events (quit: the game ended itself with exitCode) and returns the tick
  // counter at the end, which a final state dump gives as its time. The writer stays open.
  uint32_t finish(bool quit, int exitCode);
  bool active() const { return active_; }

  void append(const void* data, size_t size) override;
  void endFrame(uint32_t frame) override;

 private:
  static void afterFrame();
  Writer& writer_;
  GameWatch watch_;
  std::vector<FinishedGame> games_;
  bool active_ = false;
};

}  // namespace journal
