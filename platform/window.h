// The game window and its message queue.
#pragma once
#include <cstdint>

namespace platform {

enum class MessageType : uint8_t {
  KeyDown,         // value: virtual key (also each auto-repeat)
  KeyUp,           // value: virtual key
  LeftButtonDown,  // position: x | y << 16 in game coordinates
  RightButtonDown,
  ActivateApp,  // value: 1 the game became the active application, 0 it stopped being it
  Close,        // the system or the game asks the window to close
  Destroy,      // the window is being destroyed (sent, never posted)
  Quit,         // ends the message loop; value: exit code
  Other,        // anything the game does not handle
};

struct Message {
  MessageType type = MessageType::Other;
  uint32_t value = 0;
  int32_t position = 0;
};

// The window procedure: called for each dispatched message and for messages sent
// synchronously by the calls below (activation from showWindow, Destroy from destroyWindow).
using WindowProc = long (*)(const Message&);

// Creates the one game window covering the screen; false when it cannot be made.
bool createWindow(const char* title, WindowProc proc);
// Shows the window; the platform then activates it and sends ActivateApp.
void showWindow();
void updateWindow();
void setFocus();
// Hides or shows the system's mouse pointer over the window.
void showSystemCursor(bool show);
// Destroys the window, sending Destroy to the window procedure first. Harmless when gone.
void destroyWindow();
bool windowExists();

// True when a message is waiting (the message stays queued).
bool peekMessage();
// Takes the next message, waiting for one; false when it is Quit (its exit code in message.value).
bool getMessage(Message& message);
// Sleeps until a message arrives.
void waitMessage();
void postMessage(const Message& message);
void postQuitMessage(int exitCode);
// The system's handling of a message the game leaves alone: Close destroys the window.
long defaultHandling(const Message& message);

// The mouse position in game (800 x 600) coordinates.
void getCursorPos(int& x, int& y);

// The screen size as the desktop reports it now.
int screenWidth();
int screenHeight();

}  // namespace platform
