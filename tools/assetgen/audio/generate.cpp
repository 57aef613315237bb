// generateAudio: every sound effect and music track of data/, and the disc
// images of the tests. Everything is made in memory first, so a missing tool
// (espeak-ng) stops the run before any file is half-replaced.
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "assetgen.h"
#include "audio/disc_image.h"
#include "audio/effects.h"
#include "audio/tracks.h"
#include "audio/wav.h"

namespace assetgen {

void generateAudio(const std::filesystem::path& dataDir, const std::filesystem::path& testDir) {
  using namespace audio;
  std::vector<std::pair<std::string, Bytes>> files;
  for (const EffectRecipe& e : effectRecipes()) files.emplace_back(e.file, encodeWav(e.make()));
  for (const TrackInfo& t : trackTable()) {
    const Song song = t.compose();
    const double seconds = song.seconds();
    if (seconds < 60.0 || seconds > 180.0)
      throw std::logic_error(std::string(t.file) + " lasts " + std::to_string(seconds) + " s, not 1 to 3 minutes");
    files.emplace_back(t.file, song.toMidi());
  }
  std::filesystem::create_directories(dataDir);
  std::filesystem::create_directories(testDir);
  for (const auto& [name, bytes] : files) writeFileBytes(dataDir / name, bytes);
  writeDiscImage(testDir, "cd12", 12);
  writeDiscImage(testDir, "cd5", 5);
}

}  // namespace assetgen
