// inet's work: read where the Internet high-score tables live (inet.ini in the
// game folder), download them, accept them only as a complete table file, and
// put them in place of data/global.dat in one atomic step. Whatever goes wrong,
// the old data/global.dat is left exactly as it was and the reason is told.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inet/replace_file.h"
#include "inet/settings.h"

namespace inet {

// A table file: 1000 coded bytes and a check byte, the low 8 bits of their sum.
constexpr size_t kTableFileSize = 1001;
bool isTableFile(std::span<const unsigned char> bytes);

struct Outcome {
  bool updated = false;
  std::string message;  // one sentence for the player
};

// The whole update, run in gameDir. Blocks; cancel makes it give up early.
Outcome updateHighScores(const std::filesystem::path& gameDir, const ProgressFn& progress,
                         const std::atomic<bool>& cancel);

}  // namespace inet
