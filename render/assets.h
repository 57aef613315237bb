// The game's pictures: loading every bitmap into its surface, and the loading screen with
// its progress bar shown while the pictures, sounds and music load.
#pragma once
#include <cstdint>

constexpr int32_t loadingStepTotal = 61;
extern int32_t loadingStepCount;

// Loads the title picture and the loading bar that the loading screen shows.
void loadLoadingScreen();
void loadAllAssets();
void drawLoadingStep();
// Releases the surfaces that are released one by one when the display goes.
void releaseSurfaces();
// Puts the farewell picture straight onto the screen.
void showFarewellPicture();
