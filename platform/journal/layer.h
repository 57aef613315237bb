// What the seam's own files share: the libXon calls sent here by the link (cd.cpp).
#pragma once
#include <cstdint>

#include "platform/journal/events.h"

namespace seam::layer {

// A CD call answered by the library (live, recording) or by the journal (playback).
int32_t cdCall(Call call, int32_t (*real)());
int32_t cdPlayTrack(int32_t track, int32_t (*real)(int32_t));

}  // namespace seam::layer
