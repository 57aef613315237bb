// Calendar arithmetic for the journal's local times: a date and time of day as milliseconds
// since 1970-01-01 (proleptic Gregorian, no time zone) and back. A local time is stored as its
// offset from the tick counter when it comes back unchanged from that form.
#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace seam::calendar {

constexpr int64_t msPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d);
void civilFromDays(int64_t z, int& y, int& m, int& d);
// The local time of milliseconds since 1970-01-01, and the milliseconds of a local time.
platform::LocalTime fromMs(int64_t ms);
int64_t toMs(const platform::LocalTime& t);
bool sameTime(const platform::LocalTime& a, const platform::LocalTime& b);

}  // namespace seam::calendar
