// The ten background tracks, in the order of the game's track table
// (data/music0.mid .. music9.mid). Each compose function is one track file.
#pragma once
#include <vector>

#include "audio/compose.h"

namespace assetgen::audio {

struct TrackInfo {
  const char* file;
  const char* artist;  // at most 19 characters: the game's record holds 20 bytes with the zero
  const char* title;   // likewise
  const char* key;
  const char* character;
  Song (*compose)();
};

const std::vector<TrackInfo>& trackTable();

Song composeNightGlass();
Song composeOdeToJoy();
Song composeMinuetInG();
Song composeMountainKing();
Song composeMidnightSwing();
Song composeGreensleeves();
Song composeEmeraldBossa();
Song composeSlateStorm();
Song composeRubyJig();
Song composeFinalCascade();

}  // namespace assetgen::audio
