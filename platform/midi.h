// The MIDI performance: a General MIDI synthesizer rendered into the sound output, its loader
// of standard MIDI files, and its music clock. audio/midi.cpp keeps the current segment and
// decides when one pass has ended; this layer only plays.
#pragma once
#include <cstdint>

namespace platform {

// One standard MIDI file as the performance holds it; owned by the loader's cache for the run.
struct MidiSong;

// Music time of one pass of the song, in milliseconds, from its tempo map and events.
// Called by playMidi.
int32_t midiSongLength(const MidiSong* song);

#include "platform/midi_calls.h"

}  // namespace platform
