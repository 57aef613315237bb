// The calls of platform/clock.h, declared once for both sides of the seam: platform/clock.h
// includes this inside namespace platform (what the core calls), platform/journal/backend.h
// inside namespace platform::backend (what each backend answers). Nothing else includes it, and
// it has no guard, so that both can.

// Milliseconds since an arbitrary start; wraps after 2^32.
uint32_t tickCount();
// The local time of day.
LocalTime localTime();
// The current time in whole seconds since 1970-01-01 00:00:00 UTC.
int64_t currentTimeSeconds();
void sleepMs(uint32_t milliseconds);
