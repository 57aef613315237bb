/*
 * Supplies generateAudio as a no-op that ignores both directory arguments.
 */
#include "assetgen.h"

namespace assetgen {
void generateAudio(const std::filesystem::path&, const std::filesystem::path&) {}
}  // namespace assetgen
