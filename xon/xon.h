/* libXon: audio CD playback and one MIDI clean-up call, as plain C functions. */
#ifndef XON_H
#define XON_H
#include <stdint.h>

#if defined(XON_BUILDING)
#define XON_API __attribute__((visibility("default")))
#else
#define XON_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

XON_API int32_t Xon_CD_init(void);           /* 0 when an audio CD is ready to play */
XON_API int32_t Xon_CD_get_num_tracks(void); /* tracks are numbered 1 to this count */
XON_API int32_t Xon_CD_play_track(int32_t track);
XON_API int32_t Xon_CD_is_playing(void); /* nonzero while CD audio plays */
XON_API int32_t Xon_CD_pause(void);      /* 0 when the CD could be paused (still present) */
XON_API int32_t Xon_CD_resume(void);
XON_API int32_t Xon_CD_stop(void);
XON_API int32_t Xon_CD_close(void);
XON_API int32_t Xon_MIDI_unload(void);

/* Beyond the nine: gives the library a millisecond clock to follow instead of real time. With a
   clock the CD plays silently and each track lasts its length on that clock; game-script's
   headless backend hands it the game's tick counter at start. Null returns to real time. */
XON_API void Xon_set_clock(uint32_t (*now_ms)(void));

#ifdef __cplusplus
}
#endif
#endif
