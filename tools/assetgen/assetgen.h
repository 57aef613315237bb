// assetgen: makes every picture, sound and music file of the game folder from code,
// deterministically, at build time.
#pragma once
#include <filesystem>

namespace assetgen {

// Writes the bitmaps and JPEG pictures of data/ into dataDir and the launcher banner
// and program icons into resourceDir.
void generateBitmaps(const std::filesystem::path& dataDir, const std::filesystem::path& resourceDir);

// Writes the sound effects and MIDI tracks of data/ into dataDir, and the two small
// CUE/BIN disc images the tests play (12 and 5 tracks) into testDir.
void generateAudio(const std::filesystem::path& dataDir, const std::filesystem::path& testDir);

}  // namespace assetgen
