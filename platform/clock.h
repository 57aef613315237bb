// Time: the millisecond tick counter, the wall clock, sleeping.
#pragma once
#include <cstdint>

namespace platform {

struct LocalTime {
  int year, month, day, hour, minute, second, milliseconds;
};

// Milliseconds since an arbitrary start; wraps after 2^32.
uint32_t tickCount();
// The local time of day.
LocalTime localTime();
// The current time in whole seconds since 1970-01-01 00:00:00 UTC.
int64_t currentTimeSeconds();
void sleepMs(uint32_t milliseconds);

}  // namespace platform
