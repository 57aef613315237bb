// Coverage blending into RGB565 pixels, shared by the text drawing and its tests.
//
// A pixel is spread over 32 bits as 00000GGGGGG00000RRRRR000000BBBBB (mask 0x07E0F81F), which leaves
// each channel enough room above it to be multiplied by a coverage of 0 to 32 and shifted back, so
// all three channels blend in one multiply. Coverage 32 yields the source colour exactly.
#pragma once

#include <cstdint>

namespace platform::text_detail {

inline constexpr std::uint32_t kSpreadMask = 0x07E0F81Fu;
inline constexpr unsigned kFullCoverage = 32;

constexpr std::uint32_t spread565(std::uint16_t p) {
  return (std::uint32_t{p} | (std::uint32_t{p} << 16)) & kSpreadMask;
}

constexpr std::uint16_t pack565(std::uint32_t v) {
  v &= kSpreadMask;
  return static_cast<std::uint16_t>(v | (v >> 16));
}

// dst + (src - dst) * coverage / 32, per channel, truncated; spreadSrc is spread565 of the colour.
constexpr std::uint16_t blend565(std::uint16_t dst, std::uint32_t spreadSrc, unsigned coverage) {
  const std::uint32_t d = spread565(dst);
  return pack565((((spreadSrc - d) * coverage) >> 5) + d);
}

// The 16-bit pixel of a 0x00BBGGRR colour: each channel keeps its high bits, as the display's own
// conversion does.
constexpr std::uint16_t colorRefTo565(std::uint32_t c) {
  const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

}  // namespace platform::text_detail
