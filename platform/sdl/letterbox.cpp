#include "platform/sdl/letterbox.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace sdl {

PictureRect pictureRect(int outW, int outH) {
  if (outW <= 0 || outH <= 0) return {};
  PictureRect r;
  if (static_cast<int64_t>(outW) * kGameHeight >= static_cast<int64_t>(outH) * kGameWidth) {
    r.h = outH;
    r.w = static_cast<int>((static_cast<int64_t>(outH) * kGameWidth + kGameHeight / 2) / kGameHeight);
  } else {
    r.w = outW;
    r.h = static_cast<int>((static_cast<int64_t>(outW) * kGameHeight + kGameWidth / 2) / kGameWidth);
  }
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
  const int ix = std::clamp(px - r.x, 0, r.w - 1);
  const int iy = std::clamp(py - r.y, 0, r.h - 1);
  return {sourceIndex(ix, r.w, kGameWidth), sourceIndex(iy, r.h, kGameHeight)};
}

namespace {

inline uint32_t xrgbOf565(uint32_t p) {
  const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
  return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// One whole picture row; the fixed length lets the compiler do it several pixels at a time.
void convertRow(const uint16_t* __restrict in, uint32_t* __restrict out) {
  for (int x = 0; x < kGameWidth; ++x) out[x] = xrgbOf565(in[x]);
}

}  // namespace

void scaleToXrgb8888(const uint16_t* src, int srcPitch, void* dst, int dstPitchBytes, PictureRect rect,
                     int firstRow, int endRow) {
  firstRow = std::clamp(firstRow, 0, kGameHeight);
  endRow = std::clamp(endRow, firstRow, kGameHeight);
  if (rect.w <= 0 || rect.h <= 0 || firstRow == endRow) return;
  auto* base = static_cast<uint8_t*>(dst);
  auto rowAt = [&](int y) {
    return reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(rect.y + y) * dstPitchBytes) + rect.x;
  };
  // Scaled rows are converted whole first, then spread from that row (which stays in cache).
  std::vector<int> columns;
  std::vector<uint32_t> line;
  if (rect.w != kGameWidth) {
    columns.resize(rect.w);
    for (int x = 0; x < rect.w; ++x) columns[x] = sourceIndex(x, rect.w, kGameWidth);
    line.resize(kGameWidth);
  }
  int previous = -1;
  const int endY = firstOutputIndex(endRow, rect.h, kGameHeight);
  for (int y = firstOutputIndex(firstRow, rect.h, kGameHeight); y < endY; ++y) {
    const int sy = sourceIndex(y, rect.h, kGameHeight);
    uint32_t* out = rowAt(y);
    if (sy == previous) {  // a row shown twice is copied, not converted again
      std::memcpy(out, rowAt(y - 1), static_cast<size_t>(rect.w) * 4);
      continue;
    }
    previous = sy;
    const uint16_t* in = src + static_cast<ptrdiff_t>(sy) * srcPitch;
    if (columns.empty()) {
      convertRow(in, out);
    } else {
      convertRow(in, line.data());
      for (int x = 0; x < rect.w; ++x) out[x] = line[columns[x]];
    }
  }
}

}  // namespace sdl
