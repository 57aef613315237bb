// Bytes kept packed (Zstandard) while nothing reads them: a picture drawn only now and then holds
// a quarter of its memory between uses. Packing and unpacking take their working memory as pages
// of their own and give it back at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/common/page_memory.h"

namespace platform {

using PackedBytes = std::vector<std::uint8_t, PageAllocator<std::uint8_t>>;

// The bytes packed; false (out left empty) when they cannot be, for want of memory.
bool packBytes(const void* bytes, std::size_t size, PackedBytes& out);
// Unpacks exactly size bytes into out; false when packed does not hold that many or is not such
// a packing, or memory runs out.
bool unpackBytes(const PackedBytes& packed, void* out, std::size_t size);

}  // namespace platform
