// The polled keyboard device.
#pragma once
#include <cstdint>

namespace platform {

enum class KeyContext { Play, Menu, NameEntry };

#include "platform/keyboard_calls.h"

}  // namespace platform
