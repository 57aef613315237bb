// The calls of platform/midi.h that go through the recording layer, declared once for both sides
// of the seam: platform/midi.h includes this inside namespace platform (what the core calls),
// platform/journal/backend.h inside namespace platform::backend (what each backend answers).
// Nothing else includes it, and it has no guard, so that both can.

// Creates the synthesizer and loads the General MIDI soundfont (QUORIX_SOUNDFONT, else the
// system's default-GM.sf2). Called by initMidi at start-up, after openSoundOutput; false when
// either is missing, and the game then runs without MIDI.
bool openMidiPerformance();

// Loads a standard MIDI file named as the game names it ("data\\music0.mid"); a file loaded once
// is kept and handed out again. Called by loadMidiFile; null when the file is missing or damaged.
MidiSong* loadMidiSong(const char* path);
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
