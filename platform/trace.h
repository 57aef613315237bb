// A line for whoever watches the game: the scripted driver logs it with the tick counter,
// the real backend drops it.
#pragma once
#include <string>

namespace platform {

void traceEvent(const std::string& line);

}  // namespace platform
