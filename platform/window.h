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

#include "platform/window_calls.h"

}  // namespace platform
