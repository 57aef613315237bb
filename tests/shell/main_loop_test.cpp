// The frame loop: ticks owed, the tick counter's wrap, the frame rate.
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "rules/piece.h"
#include "shell/window_proc.h"
#include "tests/support/program_fixture.h"

namespace {

// Drives runFrame by hand against the headless clock, which moves only when a test advances it.
// runFrame runs the whole 13 ms ticks owed since loop.lastTickTime and moves that time on by just
// those ticks, so the remainder counts towards the next frame.
TEST(FrameLoop, CatchUpAndFramesPerSecond) {
  resetProgram();
  struct Case {
    uint32_t elapsed;
    uint64_t ticks;
    uint32_t leftOver;
  };
  // 40 ms hold 3 ticks of 13 with 1 ms over, and 10000 ms hold 769 with 3 over.
  for (Case c : {Case{12, 0, 12}, Case{40, 3, 1}, Case{10000, 769, 3}}) {
    loop = LoopState{};
    loop.appActive = true;
    loop.lastTickTime = headless::now();
    headless::advance(c.elapsed);
    runFrame();
    EXPECT_EQ(loop.ticksRun, c.ticks) << c.elapsed << " ms";
    EXPECT_EQ(headless::now() - loop.lastTickTime, c.leftOver) << c.elapsed << " ms";
  }
}

TEST(FrameLoop, TickCounterWrapAround) {
  resetProgram();
  headless::setStartTick(0xFFFFFFF0u);
  loop.lastTickTime = 0xFFFFFFF0u;
  headless::advance(40);  // wraps past 2^32
  runFrame();
  EXPECT_EQ(loop.ticksRun, 3u);
  // The sum wraps as well: three ticks are 39 ms, which lead from 0xFFFFFFF0 to 23.
  EXPECT_EQ(loop.lastTickTime, 0xFFFFFFF0u + 39u);
}

TEST(FrameLoop, FramesPerSecondWindow) {
  resetProgram();
  headless::setStartTick(5000);
  loop.lastTickTime = 5000;
  runFrame();
  EXPECT_EQ(loop.framesPerSecond, 1) << "the first frame closes a window at once";
  for (int i = 0; i < 10; ++i) {
    headless::advance(100);
    runFrame();
  }
  EXPECT_EQ(loop.framesPerSecond, 10) << "one frame every 100 ms, the closing frame counted";
  // A reset restarts the window at the next frame without clearing the count.
  headless::advance(100);
  runFrame();  // frameCount 1
  loop.resetFpsWindow = true;
  headless::advance(100);
  runFrame();  // the window restarts here; frameCount 2
  // Nine frames bring the count to 11 but only 900 ms since the restart. The tenth completes 1000
  // ms and makes it 12.
  for (int i = 0; i < 9; ++i) {
    headless::advance(100);
    runFrame();
  }
  EXPECT_EQ(loop.framesPerSecond, 10) << "not closed yet";
  headless::advance(100);
  runFrame();
  EXPECT_EQ(loop.framesPerSecond, 12) << "every frame since the previous close";
}

}  // namespace
