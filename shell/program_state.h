// One reset for every program-wide record of the game, for whatever runs the game more than once
// in one process: tests, benchmarks, replays.
#pragma once

// Puts every record and flag back to its program-start value: the game, its score biases and the
// random sequence, the menu, the loop, the keyboard, the music, the high scores, the settings,
// the loading bar, the panel's clock, and whether the display, sound and MIDI are set up. What
// the records point into (surfaces, fonts, sound buffers, loaded songs) is left alone.
void resetProgramState();
