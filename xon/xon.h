/* libXon: audio CD playback and one MIDI clean-up call, as plain C functions. */
#ifndef XON_H
#define XON_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t Xon_CD_init(void);            /* 0 when an audio CD is ready to play */
int32_t Xon_CD_get_num_tracks(void);  /* tracks are numbered 1 to this count */
int32_t Xon_CD_play_track(int32_t track);
int32_t Xon_CD_is_playing(void);      /* nonzero while CD audio plays */
int32_t Xon_CD_pause(void);           /* 0 when the CD could be paused (still present) */
int32_t Xon_CD_resume(void);
int32_t Xon_CD_stop(void);
int32_t Xon_CD_close(void);
int32_t Xon_MIDI_unload(void);

#ifdef __cplusplus
}
#endif
#endif
