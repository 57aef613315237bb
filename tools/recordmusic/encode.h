// Writing a recording of a track (platform/common/recording.h) as Ogg Vorbis.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace recordmusic {

// Writes interleaved stereo frames at the output rate to `path` as Ogg Vorbis, naming the song's
// key and the frames of one pass in its comments. False when the file cannot be written.
bool encode(const std::vector<float>& frames, const std::string& key, uint64_t passFrames,
            const std::filesystem::path& path);

}  // namespace recordmusic
