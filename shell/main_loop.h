// The game's entry point and heartbeat: a message loop that gives window messages
// priority and, when the queue is empty and the game is active, runs one frame of as many
// fixed 13 ms ticks as the clock owes, then draws once.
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
  // Counters for whoever watches the game: ticks and frames run so far.
  uint64_t ticksRun = 0;
  uint64_t framesRun = 0;
};

extern LoopState loop;

// Runs the game; returns the process exit code.
int WinMain(int showCommand);
void runFrame();

// The loop owes no ticks for the time up to `time`: what a slow call (starting a CD track) took
// is not made up by a burst of ticks.
void owesNoTicksBefore(uint32_t time);
// The frame rate is measured afresh from the next frame on.
void restartFrameRateWindow();
