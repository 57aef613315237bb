/*
 * Builds the CUE text and the matching raw samples in memory, then writes them as a pair of files.
 * One loop pass adds both a track's cue entry and its audio, so the sheet's offsets stay in step
 * with the data as long as every track has the same fixed length.
 */
#include "audio/disc_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

namespace assetgen::audio {

namespace {
// Splits an absolute sector count into minutes, seconds and leftover sectors: 150 becomes
// 00:02:00.
std::string msf(long sector) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", sector / (60 * kCdSectorsPerSecond),
                sector / kCdSectorsPerSecond % 60, sector % kCdSectorsPerSecond);
  return buf;
}
}  // namespace

double discToneHz(int track) { return 110.0 * (track + 1); }

DiscImage makeDiscImage(const std::string& binName, int tracks) {
  if (tracks < 1 || tracks > 99) throw std::logic_error("an audio CD holds 1 to 99 tracks");
  // A stereo frame takes four bytes, so 150 sectors of 2352 bytes give 88200 frames.
  constexpr long frames = long(kDiscTrackSectors) * kCdSectorBytes / 4;
  constexpr long fade = 441;  // 10 ms
  DiscImage img;
  img.bin.reserve(std::size_t(tracks) * kDiscTrackSectors * kCdSectorBytes);
  img.cue = "FILE \"" + binName + "\" BINARY\n";
  for (int t = 1; t <= tracks; ++t) {
    char head[64];
    std::snprintf(head, sizeof head, "  TRACK %02d AUDIO\n    INDEX 01 ", t);
    img.cue += head + msf(long(t - 1) * kDiscTrackSectors) + "\n";
    const double hz = discToneHz(t);
    for (long i = 0; i < frames; ++i) {
      // The smallest term wins, giving linear ramps that are zero on a track's first and last
      // frame.
      const double edge = std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
      const double v = 0.5 * edge * std::sin(2.0 * std::numbers::pi * hz * double(i) / 44100.0);
      const auto s = std::uint16_t(std::int16_t(std::lround(v * 32767.0)));
      putLe16(img.bin, s);
      putLe16(img.bin, s);
    }
  }
  return img;
}

void writeDiscImage(const std::filesystem::path& dir, const std::string& name, int tracks) {
  const DiscImage img = makeDiscImage(name + ".bin", tracks);
  writeFileBytes(dir / (name + ".bin"), img.bin);
  writeFileBytes(dir / (name + ".cue"), Bytes(img.cue.begin(), img.cue.end()));
}

}  // namespace assetgen::audio
