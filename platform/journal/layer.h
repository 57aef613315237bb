// What the seam's own files share: the libXon calls sent here by the link (cd.cpp).
#pragma once
#include <cstdint>

#include "platform/journal/events.h"

namespace seam::layer {

// libXon's own functions (__real_*), which only cd.cpp can name: the link gives them that name
// only in programs whose core calls the library.
struct CdLibrary {
  int32_t (*init)();
  int32_t (*trackCount)();
  int32_t (*playTrack)(int32_t track);
  int32_t (*isPlaying)();
  int32_t (*pause)();
  int32_t (*resume)();
  int32_t (*stop)();
  int32_t (*close)();
  int32_t (*midiUnload)();
};

// A CD call answered by the library (live, recording) or by the journal (playback; with sound
// on, the disc here is then also started and stopped as the run's was).
int32_t cdCall(Call call, const CdLibrary& library);
int32_t cdPlayTrack(int32_t track, const CdLibrary& library);

}  // namespace seam::layer
