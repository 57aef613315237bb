// 16-bit surfaces and the unclipped fast blit.
#include "platform/common/surface.h"

#include <algorithm>
#include <cstring>

namespace platform {

Surface::Surface(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pitch_(width_),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {
  if (width_ == 0 || height_ == 0) width_ = height_ = pitch_ = 0;
}

LockedPixels Surface::lock() {
  if (lost_ || pixels_.empty()) return {};
  return {pixels_.data(), width_, height_, pitch_};
}

std::optional<std::uint16_t> Surface::readRawPixel(int x, int y) {
  const LockedPixels view = lock();
  if (!view || x < 0 || y < 0 || x >= view.width || y >= view.height) return std::nullopt;
  return view.pixels[static_cast<std::size_t>(y) * view.pitch + x];
}

bool Surface::setPixel(int x, int y, ColorRef colour) {
  if (lost_ || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  row(y)[x] = colorRefTo565(colour);
  return true;
}

ColorRef Surface::getPixel(int x, int y) const {
  if (lost_ || x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalidColor;
  return colorRefFrom565(row(y)[x]);
}

bool Surface::fillRect(Rect rect, std::uint16_t value) {
  if (lost_) return false;
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int right = std::min(rect.right, width_);
  const int bottom = std::min(rect.bottom, height_);
  for (int y = top; y < bottom; ++y) std::fill(row(y) + left, row(y) + std::max(left, right), value);
  return true;
}

namespace {

// Copies one row, skipping the key. Eight pixels at a time go through local copies so the
// compiler can blend them as one vector without proving that the rows do not overlap; where the
// key is, the destination's own value is written back.
template <int kLanes>
void blendKeyed(std::uint16_t* d, const std::uint16_t* s, std::uint16_t key) {
  std::uint16_t src[kLanes], dst[kLanes];
  std::memcpy(src, s, sizeof src);
  std::memcpy(dst, d, sizeof dst);
  for (int k = 0; k < kLanes; ++k) dst[k] = src[k] == key ? dst[k] : src[k];
  std::memcpy(d, dst, sizeof dst);
}

void copyRowKeyed(std::uint16_t* d, const std::uint16_t* s, int n, std::uint16_t key) {
  int i = 0;
  for (; i + 8 <= n; i += 8) blendKeyed<8>(d + i, s + i, key);
  if (i + 4 <= n) {
    blendKeyed<4>(d + i, s + i, key);
    i += 4;
  }
  for (; i < n; ++i) d[i] = s[i] == key ? d[i] : s[i];
}

}  // namespace

BlitResult blitFast(Surface& dst, int x, int y, const Surface& src, Rect srcRect, bool keyed) {
  if (dst.isLost() || src.isLost()) return BlitResult::SurfaceLost;

  // Everything in 64 bits: the rectangle and position come from the game's arithmetic and must
  // not wrap into a range that happens to pass.
  const std::int64_t w = std::int64_t{srcRect.right} - srcRect.left;
  const std::int64_t h = std::int64_t{srcRect.bottom} - srcRect.top;
  if (w < 0 || h < 0) return BlitResult::InvalidRect;
  if (srcRect.left < 0 || srcRect.top < 0 || srcRect.right > src.width() || srcRect.bottom > src.height())
    return BlitResult::InvalidRect;
  if (x < 0 || y < 0 || x + w > dst.width() || y + h > dst.height()) return BlitResult::InvalidRect;
  if (w == 0 || h == 0) return BlitResult::Ok;

  const int width = static_cast<int>(w);
  const int height = static_cast<int>(h);
  const std::optional<std::uint16_t> key = keyed ? src.colorKey() : std::nullopt;

  // A blit within one surface whose rectangles overlap reads rows it has already written unless
  // the source is taken aside first; this is rare enough that a copy is the simple answer.
  const bool overlapping = &dst == &src && x < srcRect.right && srcRect.left < x + width &&
                           y < srcRect.bottom && srcRect.top < y + height;
  if (overlapping) {
    Surface copy(width, height);
    blitFast(copy, 0, 0, src, srcRect, false);
    copy.setColorKey(key.value_or(0));
    return blitFast(dst, x, y, copy, {0, 0, width, height}, key.has_value());
  }

  const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(std::uint16_t);
  for (int r = 0; r < height; ++r) {
    const std::uint16_t* s = src.row(srcRect.top + r) + srcRect.left;
    std::uint16_t* d = dst.row(y + r) + x;
    if (key)
      copyRowKeyed(d, s, width, *key);
    else
      std::memcpy(d, s, rowBytes);
  }
  return BlitResult::Ok;
}

}  // namespace platform
