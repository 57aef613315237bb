// Placeholder library: no CD drive is ever found.
#include "xon/xon.h"

extern "C" {
int32_t Xon_CD_init(void) { return 1; }
int32_t Xon_CD_get_num_tracks(void) { return 0; }
int32_t Xon_CD_play_track(int32_t) { return 0; }
int32_t Xon_CD_is_playing(void) { return 0; }
int32_t Xon_CD_pause(void) { return 1; }
int32_t Xon_CD_resume(void) { return 0; }
int32_t Xon_CD_stop(void) { return 0; }
int32_t Xon_CD_close(void) { return 0; }
int32_t Xon_MIDI_unload(void) { return 0; }
}
