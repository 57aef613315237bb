// A temporary game folder that the test runs in (the game opens its files relative to the
// current directory), and small helpers to fill it and look at it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

using Bytes = std::vector<uint8_t>;

class InGameFolder : public ::testing::Test {
 protected:
  void SetUp() override { folder_.emplace("persist"); }
  void TearDown() override { folder_.reset(); }
  const std::filesystem::path& root() const { return folder_->path(); }

 private:
  std::optional<testsupport::CurrentGameFolder> folder_;
};

inline void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The names in a folder, hidden ones included (a temporary file left behind shows here).
inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Bytes that look like nothing in particular, the same on every run.
inline Bytes noise(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}
