// The game's one fixed-length step of 13 ms as the frame runs it: the pointer, the music and the
// keyboard are polled, a better place is announced, the rules take their step, and the shell acts
// on what they report (the end of a game opens the high-score page and enters its score).
#pragma once

void gameTick();
