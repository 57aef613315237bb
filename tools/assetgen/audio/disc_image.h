// Audio-CD images for the tests of the CD player: a raw CD-DA BIN (2352-byte
// sectors of 44.1 kHz 16-bit stereo, little-endian) with its CUE sheet. Track n
// holds a steady sine of discToneHz(n) so a test can tell which track sounds.
#pragma once
#include <filesystem>
#include <string>

#include "audio/bytes.h"

namespace assetgen::audio {

constexpr int kCdSectorBytes = 2352;
constexpr int kCdSectorsPerSecond = 75;
constexpr int kDiscTrackSectors = 150;  // two seconds per track keeps the images small

double discToneHz(int track);  // 1-based: 110 Hz times (track + 1)

struct DiscImage {
  std::string cue;
  Bytes bin;
};
DiscImage makeDiscImage(const std::string& binName, int tracks);

// Writes NAME.cue and NAME.bin into dir.
void writeDiscImage(const std::filesystem::path& dir, const std::string& name, int tracks);

}  // namespace assetgen::audio
