// The MIDI performance: a General MIDI synthesizer rendered into the sound output, its loader
// of standard MIDI files, and its music clock. audio/midi.cpp keeps the current segment and
// decides when one pass has ended; this layer only plays.
#pragma once
#include <cstdint>

namespace platform {

// One standard MIDI file as the performance holds it; owned by the loader's cache for the run.
struct MidiSong;

// Creates the synthesizer and loads the General MIDI soundfont (QUORIX_SOUNDFONT, else the
// system's default-GM.sf2). Called by initMidi at start-up, after openSoundOutput; false when
// either is missing, and the game then runs without MIDI.
bool openMidiPerformance();

// Loads a standard MIDI file named as the game names it ("data\\music0.mid"); a file loaded once
// is kept and handed out again. Called by loadMidiFile; null when the file is missing or damaged.
MidiSong* loadMidiSong(const char* path);
// Music time of one pass of the song, in milliseconds, from its tempo map and events.
// Called by playMidi.
int32_t midiSongLength(const MidiSong* song);

// Stops whatever plays and plays the song from its start: one pass and then `repeats` more.
// Called by playMidi.
void playMidiSong(MidiSong* song, int repeats);
// Stops all music at once. Called by stopMidi.
void stopMidiPerformance();
// True while a song is sounding, in any of its passes. Called by stopMidi.
bool midiPerformancePlaying();

// The performance's music time in milliseconds: it follows the audio the output has played (the
// tick counter when there is no output, and under game-script). Wraps like the tick counter.
// Called by playMidi and midiStillPlaying.
int32_t midiMusicTime();

}  // namespace platform
