// Start-up from process start to the first drawn frame. Its failure reports are in
// shell/report.h; the way out is shell/quit.h.
#pragma once

// 0 when the game is ready to run; nonzero when start-up failed (after its report).
int initGame(int showCommand);
