#include "assetgen.h"

namespace assetgen {
void generateBitmaps(const std::filesystem::path&, const std::filesystem::path&) {}
}  // namespace assetgen
