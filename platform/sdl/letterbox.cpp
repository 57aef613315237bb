/*
 * Fits the game's fixed-size picture into an output of another size, keeping its proportions and
 * centring it between bars. The rectangle from pictureRect serves both directions: scaleToXrgb8888
 * draws 16-bit game pixels into such a rectangle as 32-bit ones, and toGame turns a window
 * position back into a game pixel. Both go through sourceIndex, so a position maps to the game
 * pixel drawn there as long as drawing uses the same rectangle. The column map is kept per thread
 * between calls.
 */
#include "platform/sdl/letterbox.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sdl {

// Cross-multiplying compares the two shapes without fractions, in 64 bits so that large sizes
// cannot overflow. An output of 3 * kGameWidth by 2 * kGameHeight takes the full height, becomes 2
// * kGameWidth wide and leaves kGameWidth / 2 on either side.
PictureRect pictureRect(int outW, int outH) {
  if (outW <= 0 || outH <= 0) return {};
  PictureRect r;
  if (static_cast<int64_t>(outW) * kGameHeight >= static_cast<int64_t>(outH) * kGameWidth) {
    r.h = outH;
    // Adding half the divisor rounds to the nearest pixel instead of down.
    r.w = static_cast<int>((static_cast<int64_t>(outH) * kGameWidth + kGameHeight / 2) / kGameHeight);
  } else {
    r.w = outW;
    r.h = static_cast<int>((static_cast<int64_t>(outW) * kGameHeight + kGameWidth / 2) / kGameWidth);
  }
  // A very thin output could round the other side to 0; the picture keeps at least one pixel each
  // way.
  r.w = std::clamp(r.w, 1, outW);
  r.h = std::clamp(r.h, 1, outH);
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  return r;
}

GamePoint toGame(int windowX, int windowY, int winW, int winH, int outW, int outH) {
  if (winW <= 0 || winH <= 0) return {};
  const PictureRect r = pictureRect(outW, outH);
  if (r.w <= 0 || r.h <= 0) return {};
  // Window units to output pixels, then into the picture, clamped to its edges.
  const int px = static_cast<int>(static_cast<int64_t>(windowX) * outW / winW);
  const int py = static_cast<int>(static_cast<int64_t>(windowY) * outH / winH);
  // A position on the bars or outside the window counts as the nearest edge pixel of the picture.
  const int ix = std::clamp(px - r.x, 0, r.w - 1);
  const int iy = std::clamp(py - r.y, 0, r.h - 1);
  return {sourceIndex(ix, r.w, kGameWidth), sourceIndex(iy, r.h, kGameHeight)};
}

namespace {

inline uint32_t xrgbOf565(uint32_t p) {
  const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
  // The top bits are repeated below, so full intensity stays full: 31 gives 248 | 7 = 255, and 16
  // gives 128 | 4 = 132.
  return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// One whole picture row, eight pixels at a time where the processor has SSE2.
void convertRow(const uint16_t* __restrict in, uint32_t* __restrict out) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i mask5 = _mm_set1_epi32(0x1F), mask6 = _mm_set1_epi32(0x3F);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  auto four = [&](__m128i p) {
    const __m128i r = _mm_and_si128(_mm_srli_epi32(p, 11), mask5);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 5), mask6);
    const __m128i b = _mm_and_si128(p, mask5);
    const __m128i r8 = _mm_or_si128(_mm_slli_epi32(r, 3), _mm_srli_epi32(r, 2));
    const __m128i g8 = _mm_or_si128(_mm_slli_epi32(g, 2), _mm_srli_epi32(g, 4));
    const __m128i b8 = _mm_or_si128(_mm_slli_epi32(b, 3), _mm_srli_epi32(b, 2));
    return _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(r8, 16)), _mm_or_si128(_mm_slli_epi32(g8, 8), b8));
  };
  for (; x + 8 <= kGameWidth; x += 8) {
    // Interleaving with zero widens eight 16-bit pixels to two groups of four 32-bit ones, low
    // half first. Neither pointer needs alignment.
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), four(_mm_unpacklo_epi16(p, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), four(_mm_unpackhi_epi16(p, zero)));
  }
#endif
  // Takes the columns left over from the groups of eight, or the whole row without SSE2.
  for (; x < kGameWidth; ++x) out[x] = xrgbOf565(in[x]);
}

// The source column of each output column for a picture width, made once per width.
const std::vector<int>& columnMap(int width) {
  static thread_local std::vector<int> columns;
  static thread_local int madeFor = -1;
  // A call with another width refills the same vector, so an earlier result must not be used after
  // it on that thread.
  if (madeFor != width) {
    columns.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) columns[x] = sourceIndex(x, width, kGameWidth);
    madeFor = width;
  }
  return columns;
}

}  // namespace

// Rows and columns are game pixels with the end excluded, and are clamped to the picture. srcPitch
// counts pixels, dstPitchBytes bytes. The rectangle is not clipped, so it must lie inside dst.
void scaleToXrgb8888(const uint16_t* src, int srcPitch, void* dst, int dstPitchBytes, PictureRect rect, int firstRow,
                     int endRow, int firstColumn, int endColumn) {
  firstRow = std::clamp(firstRow, 0, kGameHeight);
  endRow = std::clamp(endRow, firstRow, kGameHeight);
  firstColumn = std::clamp(firstColumn, 0, kGameWidth);
  endColumn = std::clamp(endColumn, firstColumn, kGameWidth);
  if (rect.w <= 0 || rect.h <= 0 || firstRow == endRow || firstColumn == endColumn) return;
  auto* base = static_cast<uint8_t*>(dst);
  auto rowAt = [&](int y) {
    return reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(rect.y + y) * dstPitchBytes) + rect.x;
  };
  // Scaled rows are converted whole first, then spread from that row (which stays in cache).
  const bool scaled = rect.w != kGameWidth;
  const bool wholeRows = firstColumn == 0 && endColumn == kGameWidth;
  const int* columns = scaled ? columnMap(rect.w).data() : nullptr;
  const int left = firstOutputIndex(firstColumn, rect.w, kGameWidth);
  // The end goes through the same mapping as the start, so updates sharing an edge column meet at
  // one output column.
  const int right = firstOutputIndex(endColumn, rect.w, kGameWidth);
  uint32_t line[kGameWidth];
  // Matches no source row, so the first row is converted and never copied from one this call did
  // not write.
  int previous = -1;
  const int endY = firstOutputIndex(endRow, rect.h, kGameHeight);
  for (int y = firstOutputIndex(firstRow, rect.h, kGameHeight); y < endY; ++y) {
    const int sy = sourceIndex(y, rect.h, kGameHeight);
    uint32_t* out = rowAt(y);
    if (sy == previous) {  // a row shown twice is copied, not converted again
      std::memcpy(out + left, rowAt(y - 1) + left, static_cast<size_t>(right - left) * 4);
      continue;
    }
    previous = sy;
    const uint16_t* in = src + static_cast<ptrdiff_t>(sy) * srcPitch;
    // convertRow writes a full row, so it may write straight to the output only when all columns
    // are wanted; otherwise line keeps the pixels outside the range untouched.
    if (!scaled && wholeRows) {
      convertRow(in, out);
    } else if (!scaled) {
      convertRow(in, line);
      std::memcpy(out + left, line + left, static_cast<size_t>(right - left) * 4);
    } else {
      convertRow(in, line);
      for (int x = left; x < right; ++x) out[x] = line[columns[x]];
    }
  }
}

}  // namespace sdl
