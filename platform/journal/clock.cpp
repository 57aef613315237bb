// The clock calls: the tick counter as a change since the last, the local time as an offset from
// the tick counter (or in full when it does not survive the round trip), the current time.
#include "platform/journal/layer.h"

#include <cstdint>

#include "platform/clock.h"
#include "platform/journal/backend.h"
#include "platform/journal/calendar.h"

namespace platform {

using namespace seam;
using namespace seam::layer;

// ---- clock.h

uint32_t tickCount() {
  if (passing()) return backend::tickCount();
  if (recording()) {
    const uint32_t t = backend::tickCount();
    run.out.kind(Kind::Tick);
    // The unsigned change stays small across a wrap: 0xFFFFFFF0 to 0x10 is written as 32. It must
    // be taken before advanceTick moves on to t.
    run.out.u64(t - run.tick);
    advanceTick(t);
    ++run.answers;
    return t;
  }
  expect(Kind::Tick, "tickCount");
  const uint32_t t = run.tick + static_cast<uint32_t>(run.in.u64());
  checkStream();
  advanceTick(t);
  return t;
}

LocalTime localTime() {
  if (passing()) return backend::localTime();
  if (recording()) {
    const LocalTime t = backend::localTime();
    const int64_t ms = calendar::toMs(t);
    if (calendar::sameTime(calendar::fromMs(ms), t)) {
      const int64_t offset = ms - run.tick64;
      run.out.kind(Kind::LocalTime);
      // Only the change of the offset is written: while the local time and the ticks advance
      // equally, it is 0.
      run.out.i64(offset - run.localOffset);
      run.localOffset = offset;
    } else {
      // localOffset is left alone here and in the matching replay branch, so the next offset
      // change has the same base on both sides.
      run.out.kind(Kind::LocalTimeFields);
      for (int v : {t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds}) run.out.i64(v);
    }
    ++run.answers;
    return t;
  }
  const Kind k = nextKind("localTime");
  if (k == Kind::LocalTimeFields) {
    // nextKind only looked at the kind, so this branch consumes it and counts the answer itself;
    // the other leaves that to expect.
    run.in.byte();
    ++run.answers;
    LocalTime t{};
    // The order must match the one the fields were written in.
    for (int* v : {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &t.milliseconds})
      *v = static_cast<int>(run.in.i64());
    checkStream();
    return t;
  }
  expect(Kind::LocalTime, "localTime");
  run.localOffset += run.in.i64();
  checkStream();
  return calendar::fromMs(run.tick64 + run.localOffset);
}

int64_t currentTimeSeconds() {
  if (passing()) return backend::currentTimeSeconds();
  int64_t t;
  if (recording()) {
    t = backend::currentTimeSeconds();
    run.out.kind(Kind::CurrentTime);
    run.out.i64(t - run.currentTime);
    ++run.answers;
  } else {
    expect(Kind::CurrentTime, "currentTimeSeconds");
    t = run.currentTime + run.in.i64();
    checkStream();
  }
  // Recording and replay both update the base here, so the next difference means the same to each:
  // 1000 followed by 1003 is stored as 3.
  run.currentTime = t;
  run.tick64AtCurrentTime = run.tick64;
  run.haveCurrentTime = true;
  return t;
}

void sleepMs(uint32_t milliseconds) {
  command([&] { backend::sleepMs(milliseconds); });
}

}  // namespace platform
