// Playing a journal back through the core: the headless replay of game-script and the
// verifier, and the game's replay on screen, run the same core the same way here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/format.h"
#include "journal/replays.h"
#include "journal/verify.h"

namespace journal {

struct PlaybackSettings {
  bool drawing = false;                                // draw the frames (on screen)
  bool sound = false;                                  // really open the sound output and the synthesizer
  bool writeFiles = false;                             // write the settings and score files as the run wrote them
  bool quiet = false;                                  // no log lines
  double cpuSecondsLimit = 0;                          // > 0: refuse once the replay has used this much CPU time
  void (*onFrame)() = nullptr;                         // after every frame shown
  void (*onGame)(const FinishedGame& game) = nullptr;  // as each game's result is known
};

struct PlaybackRun {
  bool refused = false;
  std::string message;    // refused: why; otherwise where and how the replay ended
  bool gameQuit = false;  // the game ended itself (WinMain returned)
  int exitCode = 0;
  std::vector<FinishedGame> games;
};

// Plays journal (read with ok) through the core on whichever backend this program links.
// Once per process: the core's records are not reset between runs.
PlaybackRun playJournal(const ReadResult& journal, const PlaybackSettings& settings);

// The journal counts frames as the game does (runFrame calls so far).
void countFramesOfTheGame();

// Watches the core's records, frame by frame, for games that end and the names typed.
class GameWatch {
 public:
  // Looks at the records after a frame; games whose result is now known go to `done`.
  // Returns true when a game has just taken a row of the local table.
  bool observe(uint32_t frame, int64_t wallClock, std::vector<FinishedGame>& done);
  // The journal ended: a game still waiting for its name goes out without one.
  void finish(std::vector<FinishedGame>& done);

 private:
  void addFrame();

  bool wasPlaying_ = false;
  bool waitingForName_ = false;
  // The game in progress: every frame's state folded into two 64-bit lanes, and its frames.
  struct Play {
    uint64_t a, b, frames;
  };
  std::optional<Play> play_;
  int64_t startedAt_ = 0;  // the wall clock at its start
  int row_ = -1;
  FinishedGame pending_{};
};

}  // namespace journal
