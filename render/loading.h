// The loading screen and its progress bar: the title picture with a bar that grows by one step
// for every picture, sound and track loaded at start-up (and for every picture reloaded after a
// loss of the display).
#pragma once
#include <cstdint>

constexpr int32_t loadingStepTotal = 61;
// Steps counted so far.
extern int32_t loadingStepCount;

// Loads the title picture and the loading bar that the loading screen shows.
void loadLoadingScreen();
// Counts one loading step and shows the loading screen with its bar.
void drawLoadingStep();
// Width of the loading bar after that many steps.
int loadingBarWidth(int32_t steps);
