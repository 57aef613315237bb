// The headless backend: virtual time, scripted input, and a log instead of a screen.
// The scripted driver configures it before start-up and feeds it while the game runs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/window.h"

namespace headless {

// Before start-up.
void setStartTick(uint32_t tick);
void setStartTime(int64_t unixSeconds);
// Makes a named platform step fail, for testing the game's reports ("CreateWindow",
// "DirectDrawCreate", "QueryInterface", "SetCooperativeLevel", "SetDisplayMode",
// "CreateSurface", "GetAttachedSurface", "Keyboard").
void failStep(const std::string& step);
bool stepFails(const std::string& step);

// Virtual duration of each frame, charged once per frame that presented; start-up is free.
void setFrameMs(uint32_t ms);

uint32_t now();
void advance(uint32_t ms);

void setCursor(int x, int y);
// The polled state of a device key, and the queued messages of the keys.
void setKeyDown(int deviceKey, bool down);
void post(const platform::Message& message);
// The game stops or starts being the active application.
void activate(bool on);

// The driver: called whenever the message loop looks for a message, the queue is empty and
// no wait is running; it runs script commands up to and including the next wait.
void setDriver(std::function<void()> driver);
void beginWait(uint32_t ms);

// The game is the foreground application (the display can be restored).
bool inForeground();
// A frame reached the screen: the frame's virtual time is charged at the next look at the queue.
void framePresented();
bool keyboardAcquired();

}  // namespace headless
