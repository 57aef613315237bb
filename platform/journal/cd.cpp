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

int32_t __wrap_Xon_CD_init(void) { return seam::layer::cdCall(Call::CdInit, __real_Xon_CD_init); }
int32_t __wrap_Xon_CD_get_num_tracks(void) { return seam::layer::cdCall(Call::CdTracks, __real_Xon_CD_get_num_tracks); }
int32_t __wrap_Xon_CD_play_track(int32_t track) { return seam::layer::cdPlayTrack(track, __real_Xon_CD_play_track); }
int32_t __wrap_Xon_CD_is_playing(void) { return seam::layer::cdCall(Call::CdIsPlaying, __real_Xon_CD_is_playing); }
int32_t __wrap_Xon_CD_pause(void) { return seam::layer::cdCall(Call::CdPause, __real_Xon_CD_pause); }
int32_t __wrap_Xon_CD_resume(void) { return seam::layer::cdCall(Call::CdResume, __real_Xon_CD_resume); }
int32_t __wrap_Xon_CD_stop(void) { return seam::layer::cdCall(Call::CdStop, __real_Xon_CD_stop); }
int32_t __wrap_Xon_CD_close(void) { return seam::layer::cdCall(Call::CdClose, __real_Xon_CD_close); }
int32_t __wrap_Xon_MIDI_unload(void) { return seam::layer::cdCall(Call::MidiUnload, __real_Xon_MIDI_unload); }

}  // extern "C"
