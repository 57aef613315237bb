// The test CDs: CUE sheets in the standard form, BIN sizes that match them,
// libcdio seeing audio tracks, and each track's own tone where the CUE puts it.
#include <cdio/cdio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/bytes.h"
#include "audio/disc_image.h"
#include "generated.h"

using namespace assetgen_audio_test;

namespace {

struct DiscCase {
  const char* name;
  int tracks;
};

const DiscCase kDiscs[] = {{"cd12", 12}, {"cd5", 5}};

// Reads the sheet line by line after its FILE line; a line that is neither TRACK nor INDEX 01
// fails the test, so a pregap or title entry would be noticed too. The start positions gathered on
// the way are then compared with the size of the BIN.
void checkCueSheet(const DiscCase& c) {
  std::ifstream cue(generated().test / (std::string(c.name) + ".cue"));
  ASSERT_TRUE(cue);
  std::string line;
  std::getline(cue, line);
  EXPECT_EQ(line, "FILE \"" + std::string(c.name) + ".bin\" BINARY");
  std::vector<long> starts;
  int expectTrack = 1;
  while (std::getline(cue, line)) {
    int n = 0, mm = 0, ss = 0, ff = 0;
    char kind[16] = {};
    if (std::sscanf(line.c_str(), " TRACK %d %15s", &n, kind) == 2) {
      EXPECT_EQ(n, expectTrack++);
      EXPECT_STREQ(kind, "AUDIO");
    } else if (std::sscanf(line.c_str(), " INDEX 01 %d:%d:%d", &mm, &ss, &ff) == 3) {
      // CUE times are minutes, seconds and frames with 75 frames to a second, so 00:02:10 becomes
      // 2 * 75 + 10 = sector 160.
      starts.push_back((mm * 60L + ss) * 75 + ff);
    } else {
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  ASSERT_EQ(int(starts.size()), c.tracks);
  EXPECT_EQ(starts.front(), 0);
  for (std::size_t i = 1; i < starts.size(); ++i)
    EXPECT_EQ(starts[i] - starts[i - 1], assetgen::audio::kDiscTrackSectors);
  const auto bin = std::filesystem::file_size(generated().test / (std::string(c.name) + ".bin"));
  // An audio sector is 2352 raw bytes: 588 stereo frames of 4 bytes each.
  EXPECT_EQ(bin, std::uintmax_t(c.tracks) * assetgen::audio::kDiscTrackSectors * 2352);
}

// Counts upward zero crossings of the left channel to find the tone's pitch.
double toneHz(const std::vector<std::int16_t>& stereo) {
  int crossings = 0;
  // Even indexes are the left channel. A cycle crosses zero upward once, so 440 crossings in one
  // second mean 440 Hz.
  for (std::size_t i = 2; i < stereo.size(); i += 2) crossings += stereo[i - 2] < 0 && stereo[i] >= 0;
  return crossings / (double(stereo.size() / 2) / 44100.0);
}

void checkWithLibcdio(const DiscCase& c) {
  const std::string cuePath = (generated().test / (std::string(c.name) + ".cue")).string();
  // The smart pointer destroys the disc even when an ASSERT below leaves the function early, and
  // skips the call when opening gave null.
  const std::unique_ptr<CdIo_t, void (*)(CdIo_t*)> disc(cdio_open_cue(cuePath.c_str()), cdio_destroy);
  CdIo_t* cd = disc.get();
  ASSERT_NE(cd, nullptr) << "libcdio cannot open " << cuePath;
  EXPECT_EQ(cdio_get_first_track_num(cd), 1);
  ASSERT_EQ(cdio_get_num_tracks(cd), c.tracks);
  for (int t = 1; t <= c.tracks; ++t) {
    SCOPED_TRACE("track " + std::to_string(t));
    EXPECT_EQ(cdio_get_track_format(cd, track_t(t)), TRACK_FORMAT_AUDIO);
    const lsn_t start = cdio_get_track_lsn(cd, track_t(t));
    // Sector numbers count from 0 at the first track, so track 3 starts after two whole track
    // lengths.
    EXPECT_EQ(start, lsn_t((t - 1) * assetgen::audio::kDiscTrackSectors));
    // A second from the middle of the track, away from the fades.
    std::vector<std::int16_t> samples(75 * 2352 / 2);
    // 75 sectors fill the 88200 samples exactly: 44100 stereo frames, one second. The crossing
    // count is therefore the pitch itself, and a cycle cut at either end stays within the 2 Hz
    // allowed.
    ASSERT_EQ(cdio_read_audio_sectors(cd, samples.data(), start + 40, 75), DRIVER_OP_SUCCESS);
    EXPECT_NEAR(toneHz(samples), assetgen::audio::discToneHz(t), 2.0);
  }
}

TEST(DiscImageTest, CueSheetsMatchTheirBins) {
  for (const DiscCase& c : kDiscs) {
    SCOPED_TRACE(c.name);
    checkCueSheet(c);
  }
}

TEST(DiscImageTest, LibcdioPlaysEachTracksOwnTone) {
  for (const DiscCase& c : kDiscs) {
    SCOPED_TRACE(c.name);
    checkWithLibcdio(c);
  }
}

}  // namespace
