// The message loop's record, read by the music (a slow CD start) and the panel (the frame
// rate): the tick clock, the frame-rate window and the counters of ticks and frames run.
#pragma once
#include <cstdint>

struct LoopState {
  bool appActive = false;
  uint32_t tickLength = 13;
  uint32_t lastTickTime = 0;
  int32_t frameCount = 0;
  uint32_t fpsWindowStart = 0;
  int32_t framesPerSecond = 0;
  bool resetFpsWindow = false;
  // The game stopped being the active application since the last frame: a game in play is paused
  // before the time owed for the gap is caught up.
  bool inactiveSinceFrame = false;
  // Counters for whoever watches the game: ticks and frames run so far.
  uint64_t ticksRun = 0;
  uint64_t framesRun = 0;
};

extern LoopState loop;

// The longest stall of the loop (a suspended machine, a stopped process, a slow call) that play
// runs through; after a longer one the game is paused before the time owed is caught up.
constexpr uint32_t kLongestStallPlayed = 1000;

// The loop owes no ticks for the time up to `time`: what a slow call (starting a CD track) took
// is not made up by a burst of ticks.
inline void owesNoTicksBefore(uint32_t time) { loop.lastTickTime = time; }
// The frame rate is measured afresh from the next frame on.
inline void restartFrameRateWindow() { loop.resetFpsWindow = true; }
