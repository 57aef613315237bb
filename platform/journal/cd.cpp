// The core calls libXon's CD functions by their names; the programs are linked with
// -Wl,--wrap for each, so those calls arrive here and reach the library as __real_*.
#include <cstdint>

#include "platform/journal/layer.h"

using seam::Call;

extern "C" {

int32_t __real_Xon_CD_init(void);
int32_t __real_Xon_CD_get_num_tracks(void);
int32_t __real_Xon_CD_play_track(int32_t track);
int32_t __real_Xon_CD_is_playing(void);
int32_t __real_Xon_CD_pause(void);
int32_t __real_Xon_CD_resume(void);
int32_t __real_Xon_CD_stop(void);
int32_t __real_Xon_CD_close(void);
int32_t __real_Xon_MIDI_unload(void);

}  // extern "C"

namespace {

constexpr seam::layer::CdLibrary kLibrary{
    __real_Xon_CD_init,       __real_Xon_CD_get_num_tracks, __real_Xon_CD_play_track,
    __real_Xon_CD_is_playing, __real_Xon_CD_pause,          __real_Xon_CD_resume,
    __real_Xon_CD_stop,       __real_Xon_CD_close,          __real_Xon_MIDI_unload,
};

}  // namespace

extern "C" {

int32_t __wrap_Xon_CD_init(void) { return seam::layer::cdCall(Call::CdInit, kLibrary); }
int32_t __wrap_Xon_CD_get_num_tracks(void) { return seam::layer::cdCall(Call::CdTracks, kLibrary); }
int32_t __wrap_Xon_CD_play_track(int32_t track) { return seam::layer::cdPlayTrack(track, kLibrary); }
int32_t __wrap_Xon_CD_is_playing(void) { return seam::layer::cdCall(Call::CdIsPlaying, kLibrary); }
int32_t __wrap_Xon_CD_pause(void) { return seam::layer::cdCall(Call::CdPause, kLibrary); }
int32_t __wrap_Xon_CD_resume(void) { return seam::layer::cdCall(Call::CdResume, kLibrary); }
int32_t __wrap_Xon_CD_stop(void) { return seam::layer::cdCall(Call::CdStop, kLibrary); }
int32_t __wrap_Xon_CD_close(void) { return seam::layer::cdCall(Call::CdClose, kLibrary); }
int32_t __wrap_Xon_MIDI_unload(void) { return seam::layer::cdCall(Call::MidiUnload, kLibrary); }

}  // extern "C"
