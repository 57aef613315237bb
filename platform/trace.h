// A line for whoever watches the game: the scripted driver logs it with the tick counter,
// the real backend drops it.
#pragma once
#include <string>

namespace platform {

#include "platform/trace_calls.h"

}  // namespace platform
