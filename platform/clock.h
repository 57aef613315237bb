// Time: the millisecond tick counter, the wall clock, sleeping.
#pragma once
#include <cstdint>

namespace platform {

struct LocalTime {
  int year, month, day, hour, minute, second, milliseconds;
};

#include "platform/clock_calls.h"

}  // namespace platform
