// The side panels, drawn every frame: the score and level in bitmap digits, the clock with its
// blinking colon, the performance bar and gauge, the music buttons, the information texts, and
// the "Pause" overlay above the menu of a paused game.
#pragma once
#include <cstdint>

#include "platform/clock.h"
#include "platform/display.h"

// The clock's own state: the second seen at the previous drawing, and the colon, which shows
// for one second and hides for the next, following the wall clock.
extern int32_t clockSecond;
extern bool colonVisible;

// The count lowest decimal digits of value, most significant first (all zeros for 0 or less).
void toDigits(int32_t value, int count, uint8_t* digits);
// Shadowed digit glyphs from (x, y), each 18 + spacing pixels after the one before.
void drawNumber(int x, int y, const uint8_t* digits, int count, int spacing, platform::DisplaySurface* surface);
// Reads the time of day and moves the colon on when its second changed; drawClock does so too.
platform::LocalTime readClock();
void drawClock();
void drawPerformanceBar();
void drawPerformanceGauge();
void drawMusicButtons();
void drawInfoPanel();
void drawPauseOverlay();
// The score in 6 digits at (85, 130) and the level in 2 at (160, 180).
void drawScoreAndLevel();
