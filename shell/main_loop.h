// The game's entry point and heartbeat: a message loop that gives window messages
// priority and, when the queue is empty and the game is active, runs one frame of as many
// fixed 13 ms ticks as the clock owes, then draws once.
#pragma once
#include "records/loop.h"

// Runs the game; returns the process exit code.
int WinMain(int showCommand);
void runFrame();
