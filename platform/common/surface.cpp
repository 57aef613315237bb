// 16-bit surfaces and the unclipped fast blit.
#include "platform/common/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {

namespace {

// What each kind of drawing call mixes in first, so different calls never describe one row alike.
enum SignatureTag : std::uint64_t { kBlank = 1, kPixel, kFill, kBlit, kBlitKeyed, kUnknown };

std::atomic<std::uint64_t> unknownContents{0};

}  // namespace

std::uint64_t mixSignature(std::uint64_t signature, std::uint64_t value) {
  // splitmix64's finaliser over the pair: every input bit reaches every output bit.
  std::uint64_t z = signature ^ (value + 0x9E3779B97F4A7C15ull + (signature << 6) + (signature >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void Surface::drewRows(int top, int bottom, std::uint64_t operation, bool wholeRow) {
  top = std::max(top, 0);
  bottom = std::min(bottom, height_);
  for (int y = top; y < bottom; ++y)
    signatures_[y] = wholeRow ? mixSignature(kBlank, operation) : mixSignature(signatures_[y], operation);
}

void Surface::touchRows(int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, height_);
  for (int y = top; y < bottom; ++y) signatures_[y] = mixSignature(kUnknown, unknownContents.fetch_add(1) + 1);
}

Surface::Surface(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pitch_(width_),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {
  if (width_ == 0 || height_ == 0) width_ = height_ = pitch_ = 0;
  signatures_.assign(static_cast<std::size_t>(height_), mixSignature(kBlank, static_cast<std::uint64_t>(width_)));
}

LockedPixels Surface::lock() {
  if (lost_ || pixels_.empty()) return {};
  touchRows(0, height_);  // the lock's holder may write anything anywhere
  return {pixels_.data(), width_, height_, pitch_};
}

std::optional<std::uint16_t> Surface::readRawPixel(int x, int y) {
  if (lost_ || pixels_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return std::nullopt;
  return row(y)[x];
}

bool Surface::setPixel(int x, int y, ColorRef colour) {
  if (lost_ || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  const std::uint16_t value = colorRefTo565(colour);
  row(y)[x] = value;
  drewRows(y, y + 1, mixSignature(kPixel, static_cast<std::uint64_t>(x) << 16 | value), false);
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
  if (left >= right) return true;
  for (int y = top; y < bottom; ++y) std::fill(row(y) + left, row(y) + right, value);
  const std::uint64_t span = static_cast<std::uint64_t>(left) << 32 | static_cast<std::uint64_t>(right) << 16 | value;
  drewRows(top, bottom, mixSignature(kFill, span), left == 0 && right == width_);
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
  const bool overlapping = &dst == &src && x < srcRect.right && srcRect.left < x + width && y < srcRect.bottom &&
                           srcRect.top < y + height;
  if (overlapping) {
    Surface copy(width, height);
    blitFast(copy, 0, 0, src, srcRect, false);
    copy.setColorKey(key.value_or(0));
    return blitFast(dst, x, y, copy, {0, 0, width, height}, key.has_value());
  }

  const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(std::uint16_t);
  // A row's signature tells what the source row held, which part of it went where, and the key.
  const std::uint64_t placement = mixSignature(key ? mixSignature(kBlitKeyed, *key) : kBlit,
                                               static_cast<std::uint64_t>(srcRect.left) << 40 |
                                                   static_cast<std::uint64_t>(width) << 20 |
                                                   static_cast<std::uint64_t>(x));
  const bool wholeRow = !key && x == 0 && width == dst.width();
  const std::uint64_t* srcSignatures = src.rowSignatures();
  for (int r = 0; r < height; ++r) {
    const std::uint16_t* s = src.row(srcRect.top + r) + srcRect.left;
    std::uint16_t* d = dst.row(y + r) + x;
    if (key)
      copyRowKeyed(d, s, width, *key);
    else
      std::memcpy(d, s, rowBytes);
    dst.drewRows(y + r, y + r + 1, mixSignature(placement, srcSignatures[srcRect.top + r]), wholeRow);
  }
  return BlitResult::Ok;
}

}  // namespace platform
