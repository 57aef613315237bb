// Large blocks straight from the kernel's pages: a picture's pixels or its packed form are given
// back to the system the moment they go, where the heap would keep a large block freed between
// others for its next allocation and the program would go on holding it.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace platform {

// Blocks from this size on are pages of their own; smaller ones come from the heap.
inline constexpr std::size_t kPagedBlockBytes = 128 * 1024;

inline void* allocatePages(std::size_t bytes) {
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

inline void freePages(void* block, std::size_t bytes) noexcept { ::munmap(block, bytes); }

// A standard allocator that takes blocks of pagedFrom bytes and more as pages of their own.
template <typename T, std::size_t pagedFrom = kPagedBlockBytes>
struct PageAllocator {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = PageAllocator<U, pagedFrom>;
  };

  PageAllocator() = default;
  template <typename U>
  PageAllocator(const PageAllocator<U, pagedFrom>& /*other*/) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (count * sizeof(T) >= pagedFrom) return static_cast<T*>(allocatePages(count * sizeof(T)));
    return std::allocator<T>{}.allocate(count);
  }
  void deallocate(T* block, std::size_t count) noexcept {
    if (count * sizeof(T) >= pagedFrom)
      freePages(block, count * sizeof(T));
    else
      std::allocator<T>{}.deallocate(block, count);
  }

  friend bool operator==(const PageAllocator& /*a*/, const PageAllocator& /*b*/) { return true; }
};

}  // namespace platform
