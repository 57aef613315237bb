#include "platform/common/packed_bytes.h"

#define ZSTD_STATIC_LINKING_ONLY  // the contexts' own allocator (ZSTD_customMem)
#include <zstd.h>

#include <cstring>
#include <memory>

namespace platform {
namespace {

// Fast enough that a full-screen picture packs in a few milliseconds, and a quarter of its size.
constexpr int kLevel = 1;

// The contexts' memory: pages of their own, each block's size in front of it.
constexpr std::size_t kHeader = 16;

void* allocate(void* /*opaque*/, std::size_t size) {
  try {
    auto* block = static_cast<std::uint8_t*>(allocatePages(size + kHeader));
    std::memcpy(block, &size, sizeof size);
    return block + kHeader;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void release(void* /*opaque*/, void* address) {
  if (!address) return;
  auto* block = static_cast<std::uint8_t*>(address) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  freePages(block, size + kHeader);
}

constexpr ZSTD_customMem kPages{allocate, release, nullptr};

struct PagesFree {
  std::size_t bytes;
  void operator()(std::uint8_t* block) const { freePages(block, bytes); }
};

struct FreeCompressor {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct FreeDecompressor {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

}  // namespace

bool packBytes(const void* bytes, std::size_t size, PackedBytes& out) {
  PackedBytes().swap(out);
  try {
    const std::unique_ptr<ZSTD_CCtx, FreeCompressor> context(ZSTD_createCCtx_advanced(kPages));
    if (!context) return false;
    // Packed into room for the worst case, left as the kernel gives it (only what is written is
    // touched), then kept at its own size.
    const std::size_t bound = ZSTD_compressBound(size);
    const std::unique_ptr<std::uint8_t, PagesFree> room(static_cast<std::uint8_t*>(allocatePages(bound)), {bound});
    const std::size_t length = ZSTD_compressCCtx(context.get(), room.get(), bound, bytes, size, kLevel);
    if (ZSTD_isError(length)) return false;
    out.assign(room.get(), room.get() + length);
    return true;
  } catch (const std::bad_alloc&) {
    PackedBytes().swap(out);
    return false;
  }
}

bool unpackBytes(const PackedBytes& packed, void* out, std::size_t size) {
  if (ZSTD_getFrameContentSize(packed.data(), packed.size()) != size) return false;
  const std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context(ZSTD_createDCtx_advanced(kPages));
  if (!context) return false;
  const std::size_t length = ZSTD_decompressDCtx(context.get(), out, size, packed.data(), packed.size());
  return !ZSTD_isError(length) && length == size;
}

}  // namespace platform
