// Clocks on the machine's own: the monotonic clock for the tick counter, the local time zone for
// the time of day.
#include <time.h>

#include <cerrno>
#include <ctime>

#include "platform/clock.h"
#include "platform/journal/backend.h"

namespace platform::backend {

uint32_t tickCount() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000);
}

LocalTime localTime() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The fields of one second stay the same: the time zone is consulted once a second.
  static time_t lastSecond = -1;
  static std::tm t{};
  const time_t seconds = now.tv_sec;
  if (seconds != lastSecond) {
    localtime_r(&seconds, &t);
    lastSecond = seconds;
  }
  return {t.tm_year + 1900,
          t.tm_mon + 1,
          t.tm_mday,
          t.tm_hour,
          t.tm_min,
          t.tm_sec,
          static_cast<int>(now.tv_nsec / 1000000)};
}

int64_t currentTimeSeconds() { return static_cast<int64_t>(time(nullptr)); }

void sleepMs(uint32_t milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace platform::backend
