// The window procedure: turns keys and clicks into play actions, menu navigation, music
// selection, name typing and quitting. Held left and right arrows are polled instead.
#pragma once
#include "platform/window.h"

constexpr float fastFallSpeed = 10.0f;

long windowProc(const platform::Message& message);
void handleMouseClick();
