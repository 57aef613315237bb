// One generation of all audio assets per test run, shared by the tests that
// only read the files.
#pragma once
#include <filesystem>
#include <string>

#include "audio/bytes.h"

namespace assetgen_audio_test {

struct Generated {
  std::filesystem::path data, test;
};
// Generates into a fresh temporary folder the first time it is called.
const Generated& generated();
std::filesystem::path freshTempDir(const std::string& tag);

inline std::uint32_t le16(const assetgen::audio::Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
inline std::uint32_t le32(const assetgen::audio::Bytes& b, std::size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}
inline std::uint32_t be16(const assetgen::audio::Bytes& b, std::size_t at) { return b[at] << 8 | b[at + 1]; }
inline std::uint32_t be32(const assetgen::audio::Bytes& b, std::size_t at) {
  return be16(b, at) << 16 | be16(b, at + 2);
}

}  // namespace assetgen_audio_test
