// Drawing text from a font's ready coverage maps: per character one clipped alpha blit into the
// RGB565 target, then the underline. No FreeType here; a string costs what its glyphs' pixels cost.
#include <algorithm>
#include <cstddef>

#include "platform/common/text.h"
#include "platform/common/text_blend.h"

namespace platform {
namespace {

// Requiring the pitch to reach the width also rejects a negative pitch, so rows run downwards and
// never overlap.
bool usable(const PixelView565& target) {
  return target.pixels != nullptr && target.width > 0 && target.height > 0 && target.pitchInPixels >= target.width;
}

// Blends one glyph whose coverage map has its top-left corner at (gx, gy), clipped to the target.
void blendGlyph(const PixelView565& target, long long gx, long long gy, const Font::Glyph& glyph,
                const std::uint8_t* coverage, std::uint32_t spreadColour, std::uint16_t solid) {
  // The clip is worked out in 64 bits because the pen may have run past the int range. A glyph 8
  // wide at gx -3 gets x0 = 0 and x1 = 5: five columns, read from map column 3.
  const long long x0 = std::max(gx, 0LL), y0 = std::max(gy, 0LL);
  const long long x1 = std::min(gx + glyph.width, static_cast<long long>(target.width));
  const long long y1 = std::min(gy + glyph.height, static_cast<long long>(target.height));
  if (x0 >= x1 || y0 >= y1) return;
  const int columns = static_cast<int>(x1 - x0);
  for (long long y = y0; y < y1; ++y) {
    // Map rows are packed glyph.width bytes apart, while target rows are pitchInPixels apart.
    const std::uint8_t* in = coverage + (y - gy) * glyph.width + (x0 - gx);
    std::uint16_t* out = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitchInPixels + x0;
    for (int i = 0; i < columns; ++i) {
      const unsigned alpha = in[i];
      if (alpha == 0) continue;
      // Full coverage stores the colour directly, the same result as blending at 32 without
      // reading the target.
      out[i] = alpha >= text_detail::kFullCoverage ? solid : text_detail::blend565(out[i], spreadColour, alpha);
    }
  }
}

void fillClipped(const PixelView565& target, long long left, long long top, long long right, long long bottom,
                 std::uint16_t value) {
  left = std::max(left, 0LL);
  top = std::max(top, 0LL);
  right = std::min(right, static_cast<long long>(target.width));
  bottom = std::min(bottom, static_cast<long long>(target.height));
  for (long long y = top; y < bottom; ++y) {
    std::uint16_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitchInPixels;
    // A span wholly left of the target, say -20 to -5, clamps to left 0 and right -5; the max
    // turns that into an empty fill instead of a reversed range.
    std::fill(row + left, row + std::max(left, right), value);
  }
}

}  // namespace

void drawText(PixelView565 target, const Font* font, int x, int y, std::string_view text, ColorRef colour) {
  if (font == nullptr || text.empty() || !usable(target)) return;
  const std::uint16_t solid = text_detail::colorRefTo565(colour);
  const std::uint32_t spreadColour = text_detail::spread565(solid);
  const long long width = target.width;
  long long pen = x;
  for (const char ch : text) {
    const Font::Glyph& glyph = font->glyph(static_cast<unsigned char>(ch));
    const long long left = pen + glyph.left;
    // Skips blank glyphs and those wholly off either side; vertical clipping is left to
    // blendGlyph. The pen advances regardless, so a space still takes its width.
    if (glyph.width > 0 && left < width && left + glyph.width > 0)
      blendGlyph(target, left, static_cast<long long>(y) + glyph.top, glyph, font->coverage(glyph), spreadColour,
                 solid);
    pen += glyph.advance;
  }
  // Comes after the loop because pen then holds the end of the text: three advances of 8 from x =
  // 10 underline columns 10 to 33, spaces included.
  if (font->underlined()) {
    const long long top = static_cast<long long>(y) + font->underlineTop();
    fillClipped(target, x, top, pen, top + font->underlineThickness(), solid);
  }
}

TextExtent textExtent(const Font* font, std::string_view text) {
  if (font == nullptr) return {};
  long long width = 0;
  for (const char ch : text) width += font->glyph(static_cast<unsigned char>(ch)).advance;
  // The sum saturates at INT32_MAX rather than wrapping.
  return {static_cast<int>(std::min<long long>(width, INT32_MAX)), font->metrics().height};
}

}  // namespace platform
