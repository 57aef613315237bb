// libXon for a build without a CD drive or its libraries (another processor's replay, the
// browser): there is never a disc, so every call answers as the library does without one.
#include "xon/xon.h"

extern "C" {

int32_t Xon_CD_init(void) { return 1; }
int32_t Xon_CD_get_num_tracks(void) { return 0; }
int32_t Xon_CD_play_track(int32_t /*track*/) { return 1; }
int32_t Xon_CD_is_playing(void) { return 0; }
int32_t Xon_CD_pause(void) { return 1; }
int32_t Xon_CD_resume(void) { return 1; }
int32_t Xon_CD_stop(void) { return 0; }
int32_t Xon_CD_close(void) { return 0; }
int32_t Xon_MIDI_unload(void) { return 0; }
void Xon_set_clock(uint32_t (* /*now_ms*/)(void)) {}

}  // extern "C"
