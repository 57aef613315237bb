// Playback of one CD track at a time.
//
// With an output, the library opens an SDL audio device of its own (loading SDL for the first
// one, see player.cpp) at the disc's 44.1 kHz 16-bit stereo. It is a second stream beside the
// game's, mixed by the sound server (PipeWire, PulseAudio, ALSA's dmix), so it never takes the
// game's device from it and needs nothing of the game. A reader thread reads the track's sectors
// about two seconds ahead of what plays and queues them; the track has ended when its last sector
// has been queued and played.
//
// Without an output (SDL cannot be loaded, no device can be opened, or a clock was given: the
// game's virtual clock under game-script) the track plays silently and lasts its length on that
// clock, so it still ends when it should.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "xon/disc.h"

namespace xon {

using Clock = uint32_t (*)();

class Player {
 public:
  ~Player();

  // A clock in milliseconds to play silently against; null for real time with an output.
  void setClock(Clock clock);
  // Stops what plays and starts the track from its first sector; false when it cannot play.
  bool play(Disc& disc, const Track& track);
  bool playing();
  void pause();
  void resume();
  void stop();
  // Stops and gives the output back; the next play opens it again.
  void closeOutput();

  // Milliseconds a track of this many sectors lasts.
  static uint32_t trackMs(uint32_t sectors);

 private:
  bool openOutput();
  void readAhead();
  uint32_t now() const;

  Clock clock_ = nullptr;
  bool active_ = false;
  bool paused_ = false;

  // Silent playback, on now().
  uint32_t start_ = 0;
  uint32_t pausedAt_ = 0;
  uint32_t pausedFor_ = 0;
  uint32_t lengthMs_ = 0;

  // Playback through the output.
  uint32_t device_ = 0;
  bool outputFailed_ = false;
  Disc* disc_ = nullptr;
  Track track_;
  std::thread reader_;
  std::atomic<bool> stopReader_{false};
  std::atomic<bool> readerDone_{true};
  std::mutex readerMutex_;
  std::condition_variable readerWake_;
};

}  // namespace xon
