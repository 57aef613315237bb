// The synthesizer behind the MIDI performance, shared by both backends: FluidSynth with a General
// MIDI soundfont whose samples load on demand, the loader's cache of standard MIDI files, and our
// own reading of each file. The file is checked whole before the synthesizer sees it (a damaged
// file is refused here, so the synthesizer never meets one), its one-pass length comes from its
// tempo map, and the instruments it selects are loaded on the game thread when it starts, so the
// audio thread never waits for the disk.
//
// Timing: songs play through FluidSynth's player on its "sample" clock, which advances only as
// audio is rendered; music time is therefore the audio the output has pulled. The audio thread
// renders under a lock it only tries to take: while the game thread holds it (starting a song,
// loading instruments) the mix carries the effects alone and the music clock waits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/midi_file.h"

namespace platform {

struct MidiSong {
  std::vector<uint8_t> bytes;
  MidiFileInfo info;
  // Where its recording would lie (platform/common/recording.h), and whether one was refused.
  std::string recordingPath;
  bool recordingRefused = false;
};

namespace synth {

// Where the General MIDI soundfont is looked for when QUORIX_SOUNDFONT names none.
inline constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";

// How a song's start waits for its instruments' samples: on the caller's thread (a scripted run,
// whose output must not depend on the machine's speed), or on the synthesizer's own loading
// thread, so the game goes on meanwhile (the music then starts a little later, its clock waiting
// as ever while the synthesizer is busy).
enum class Loading { InCall, Background };

// What the synthesizer is given of the soundfont: the whole file, or for each song a cut-down one
// with only what the song can play (the same music from a fraction of the samples).
enum class SoundfontUse { Whole, CutDown };

// Makes the music the mixer's music source. A song with a recording of its own plays from it; the
// others through the synthesizer with the soundfont (cut down for each song). When the player names
// no soundfont of their own (QUORIX_SOUNDFONT) and the game folder has recordings (data/music), the
// synthesizer is made only once a song without a recording plays. With `rendering` false no output
// will pull audio: songs then only keep time, and no instrument is loaded. False when neither
// recordings nor the synthesizer with the soundfont can be had.
bool open(bool rendering, Loading loading = Loading::InCall);
// Frames of music rendered so far: the music clock of an output that pulls audio. It waits while
// the game thread changes what plays.
uint64_t renderedFrames();
// Whether the synthesizer (FluidSynth) has been made in this run.
bool synthesizing();
// While the game is in the background the voices are interpolated linearly, at about half the
// cost of the finer interpolation they get while it is played.
void setBackground(bool background);

// For tests and measurements: the first `frames` output frames (interleaved stereo) of `passes`
// passes of the song on a synthesizer of its own, with the soundfont file used as told. Empty
// when the synthesizer or the soundfont cannot be had.
std::vector<float> renderSong(const std::string& soundfont, const MidiSong& song, int passes, int frames,
                              SoundfontUse use);

}  // namespace synth

}  // namespace platform
