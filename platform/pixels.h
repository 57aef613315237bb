// Colours, rectangles and locked pixels as the game and the display speak of them.
#pragma once
#include <cstdint>

namespace platform {

// A 24-bit colour as the game writes it: 0x00BBGGRR (red in the low byte).
using ColorRef = std::uint32_t;
// What getPixel answers for a pixel it cannot read.
inline constexpr ColorRef kInvalidColor = 0xFFFFFFFFu;

constexpr ColorRef rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return ColorRef{r} | (ColorRef{g} << 8) | (ColorRef{b} << 16);
}
constexpr std::uint8_t redOf(ColorRef c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t greenOf(ColorRef c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t blueOf(ColorRef c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

// A rectangle as the game builds it: right and bottom are exclusive, so the width is right - left.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The pixels of a surface while it is locked. Empty (pixels null) when the lock was refused.
struct LockedPixels {
  std::uint16_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // pixels from one row to the next
  explicit operator bool() const { return pixels != nullptr; }
};

}  // namespace platform
