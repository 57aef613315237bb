// MIDI music: one current segment played through the MIDI performance.
#pragma once

extern bool midiAvailable;

// Sets up the performance on the default output port (port -1); 0 on success, negative on failure.
int initMidi(int port);
// Stops the music and makes the file the current segment.
void loadMidi(const char* path);
// Stops, loads the file and plays it from its start with the given repeat count.
void playMidi(const char* path, int repeats);
void stopMidi();
// True while the first pass of the current segment has not ended.
bool midiStillPlaying();
// No current segment, and MIDI taken as available: the program-start state.
void resetMidi();
