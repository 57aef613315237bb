// The game window's message queue, as both backends keep it: messages posted by the game and
// those the window system sends, taken in order of arrival. A Quit message ends the game's loop
// with its exit code.
#pragma once
#include <cstdint>
#include <deque>

#include "platform/window.h"

namespace platform {

class MessageQueue {
 public:
  bool empty() const { return messages_.empty(); }
  void post(const Message& message) { messages_.push_back(message); }
  void postQuit(int exitCode) { post({MessageType::Quit, static_cast<uint32_t>(exitCode), 0}); }
  // A Close is queued once: the window system's and the game's own arriving together make one.
  void postClose() {
    if (!messages_.empty() && messages_.back().type == MessageType::Close) return;
    post({MessageType::Close, 0, 0});
  }
  // Takes the oldest message; false when there is none.
  bool take(Message& message) {
    if (messages_.empty()) return false;
    message = messages_.front();
    messages_.pop_front();
    return true;
  }

 private:
  std::deque<Message> messages_;
};

}  // namespace platform
