// 16-bit surfaces, their recorded drawing calls and the unclipped fast blit.
#include "platform/common/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "platform/common/text.h"

namespace platform {

namespace {

// What each kind of drawing call mixes in first, so different calls never describe one row alike.
enum SignatureTag : std::uint64_t { kBlank = 1, kPixel, kFill, kBlit, kBlitKeyed, kUnknown };

std::atomic<std::uint64_t> unknownContents{0};

// A surface nobody reads carries its calls out once it holds this many, so its memory stays bounded.
constexpr std::size_t kMaxCalls = 4096;
constexpr std::size_t kMaxTextBytes = 64 * 1024;

void forget(std::vector<const Surface*>& list, const Surface* surface) {
  const auto it = std::find(list.begin(), list.end(), surface);
  if (it == list.end()) return;
  *it = list.back();
  list.pop_back();
}

// The rows [top, bottom) of a surface `height` rows high that text at (x, y) can reach: those of
// its glyphs' coverage and of the underline.
std::pair<int, int> textRows(const Font* font, int y, std::string_view text, int height) {
  long long top = 0, bottom = 0;
  bool any = false;
  auto take = [&](long long first, long long end) {
    if (first >= end) return;
    top = any ? std::min(top, first) : first;
    bottom = any ? std::max(bottom, end) : end;
    any = true;
  };
  for (const char c : text) {
    const Font::Glyph& g = font->glyph(static_cast<unsigned char>(c));
    take(g.top, static_cast<long long>(g.top) + g.height);
  }
  if (font->underlined())
    take(font->underlineTop(), static_cast<long long>(font->underlineTop()) + font->underlineThickness());
  if (!any) return {0, 0};
  top = std::clamp(top + y, 0LL, static_cast<long long>(height));
  bottom = std::clamp(bottom + y, 0LL, static_cast<long long>(height));
  return {static_cast<int>(top), static_cast<int>(bottom)};
}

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

void copyRow(std::uint16_t* d, const std::uint16_t* s, int n, const std::optional<std::uint16_t>& key) {
  if (key)
    copyRowKeyed(d, s, n, *key);
  else
    std::memcpy(d, s, static_cast<std::size_t>(n) * sizeof(std::uint16_t));
}

// A blit row's signature tells what the source row held (its signature, with this folded in),
// which part of it went where, and the key.
std::uint64_t blitPlacement(int srcLeft, int width, int x, const std::optional<std::uint16_t>& key) {
  return mixSignature(key ? mixSignature(kBlitKeyed, *key) : kBlit, static_cast<std::uint64_t>(srcLeft) << 40 |
                                                                        static_cast<std::uint64_t>(width) << 20 |
                                                                        static_cast<std::uint64_t>(x));
}

}  // namespace

std::uint64_t mixSignature(std::uint64_t signature, std::uint64_t value) {
  // splitmix64's finaliser over the pair: every input bit reaches every output bit.
  std::uint64_t z = signature ^ (value + 0x9E3779B97F4A7C15ull + (signature << 6) + (signature >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// ---- the surface and its picture

Surface::Surface(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pitch_(width_),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {
  if (width_ == 0 || height_ == 0) width_ = height_ = pitch_ = 0;
  signatures_.assign(static_cast<std::size_t>(height_), mixSignature(kBlank, static_cast<std::uint64_t>(width_)));
  held_ = signatures_;
  firstLive_.assign(static_cast<std::size_t>(height_), 0);
}

Surface::~Surface() {
  flushReaders();
  dropCalls();
}

Surface::Surface(const Surface& other) {
  other.flush();
  copyPicture(other);
}

Surface& Surface::operator=(const Surface& other) {
  if (this == &other) return *this;
  flushReaders();
  dropCalls();
  other.flush();
  copyPicture(other);
  return *this;
}

Surface::Surface(Surface&& other) noexcept {
  other.settle();
  takePicture(other);
}

Surface& Surface::operator=(Surface&& other) noexcept {
  if (this == &other) return *this;
  flushReaders();
  dropCalls();
  other.settle();
  takePicture(other);
  return *this;
}

void Surface::copyPicture(const Surface& other) {
  width_ = other.width_;
  height_ = other.height_;
  pitch_ = other.pitch_;
  pixels_ = other.pixels_;
  packed_ = other.packed_;
  signatures_ = other.signatures_;
  held_ = other.signatures_;
  firstLive_.assign(static_cast<std::size_t>(height_), 0);
  colorKey_ = other.colorKey_;
  lost_ = other.lost_;
}

void Surface::takePicture(Surface& other) noexcept {
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  pitch_ = std::exchange(other.pitch_, 0);
  pixels_ = std::move(other.pixels_);
  packed_ = std::move(other.packed_);
  signatures_ = std::move(other.signatures_);
  held_ = std::move(other.held_);
  firstLive_ = std::move(other.firstLive_);
  other.pixels_.clear();
  other.packed_.clear();
  other.signatures_.clear();
  other.held_.clear();
  other.firstLive_.clear();
  colorKey_ = other.colorKey_;
  lost_ = other.lost_;
}

// ---- packing

bool Surface::pack() {
  if (width_ == 0 || isPacked()) return false;
  settle();
  PackedBytes packed;
  if (!packBytes(pixels_.data(), pixels_.size() * sizeof(std::uint16_t), packed)) return false;
  packed_ = std::move(packed);
  decltype(pixels_)().swap(pixels_);
  return true;
}

void Surface::unpack() const {
  decltype(pixels_) pixels(static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height_));
  // The packing is the surface's own, so only memory can fail it.
  if (!unpackBytes(packed_, pixels.data(), pixels.size() * sizeof(std::uint16_t))) throw std::bad_alloc();
  pixels_ = std::move(pixels);
  PackedBytes().swap(packed_);
}

// ---- signatures

void Surface::markRows(int top, int bottom, std::uint64_t operation, bool wholeRow, bool held) {
  top = std::max(top, 0);
  bottom = std::min(bottom, height_);
  for (int y = top; y < bottom; ++y) {
    signatures_[y] = wholeRow ? mixSignature(kBlank, operation) : mixSignature(signatures_[y], operation);
    if (held) held_[y] = signatures_[y];
  }
}

void Surface::drewRows(int top, int bottom, std::uint64_t operation, bool wholeRow) {
  settle();
  markRows(top, bottom, operation, wholeRow, true);
}

void Surface::touchRows(int top, int bottom) {
  settle();
  top = std::max(top, 0);
  bottom = std::min(bottom, height_);
  for (int y = top; y < bottom; ++y)
    held_[y] = signatures_[y] = mixSignature(kUnknown, unknownContents.fetch_add(1) + 1);
}

// ---- recorded calls

void Surface::beginCall() {
  flushReaders();
  if (ops_.size() >= kMaxCalls || text_.size() >= kMaxTextBytes) flush();
}

void Surface::record(const Op& op, bool wholeRow) {
  const auto index = static_cast<std::uint32_t>(ops_.size());
  if (wholeRow)
    for (int y = op.top; y < op.bottom; ++y) firstLive_[y] = index;
  ops_.push_back(op);
}

void Surface::carryOut(const Op& op, int first, int end) const {
  switch (op.kind) {
    case Op::Kind::Blit:
    case Op::Kind::BlitKeyed: {
      const std::optional<std::uint16_t> key = op.kind == Op::Kind::BlitKeyed ? std::optional<std::uint16_t>(op.value)
                                                                              : std::nullopt;
      for (int r = first; r < end; ++r)
        copyRow(rawRow(r) + op.x, op.src->rawRow(op.y + (r - op.top)) + op.srcLeft, op.width, key);
      break;
    }
    case Op::Kind::Fill:
      for (int r = first; r < end; ++r) std::fill_n(rawRow(r) + op.x, op.width, op.value);
      break;
    case Op::Kind::Text:
      // The rows as a target of their own: the glyphs are clipped to them, pixel for pixel as
      // when the whole surface is the target.
      platform::drawText({rawRow(first), width_, end - first, pitch_}, op.font, op.x, op.y - first,
                         std::string_view(text_).substr(op.textOffset, op.textLength), op.colour);
      break;
  }
}

void Surface::carryOutDue() const {
  const auto count = static_cast<std::uint32_t>(ops_.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const Op& op = ops_[i];
    // Only rows whose pixels do not hold their final signature yet, and only from the last call
    // that covered them whole.
    auto due = [&](int y) { return held_[y] != signatures_[y] && firstLive_[y] <= i; };
    int y = op.top;
    while (y < op.bottom) {
      while (y < op.bottom && !due(y)) ++y;
      const int first = y;
      while (y < op.bottom && due(y)) ++y;
      if (first < y) carryOut(op, first, y);
    }
  }
}

void Surface::flush() const {
  if (!ops_.empty()) {
    // A frame drawn like the one the pixels hold has nothing to carry out.
    if (!std::equal(held_.begin(), held_.end(), signatures_.begin())) carryOutDue();
    held_ = signatures_;
  }
  dropCalls();
}

void Surface::flushReaders() const {
  // Each flush takes its surface off this list.
  while (!readers_.empty()) readers_.back()->flush();
}

void Surface::dropCalls() const {
  if (!ops_.empty()) {
    ops_.clear();
    text_.clear();
    std::fill(firstLive_.begin(), firstLive_.end(), 0);
  }
  for (const Surface* source : sources_) forget(source->readers_, this);
  sources_.clear();
}

// ---- locks and pixels

LockedPixels Surface::lock() {
  if (lost_ || width_ == 0) return {};
  touchRows(0, height_);  // the lock's holder may write anything anywhere
  return {rawRow(0), width_, height_, pitch_};
}

std::optional<std::uint16_t> Surface::readRawPixel(int x, int y) {
  if (lost_ || width_ == 0 || x < 0 || y < 0 || x >= width_ || y >= height_) return std::nullopt;
  flush();
  return rawRow(y)[x];
}

bool Surface::setPixel(int x, int y, ColorRef colour) {
  if (lost_ || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  settle();
  const std::uint16_t value = colorRefTo565(colour);
  rawRow(y)[x] = value;
  markRows(y, y + 1, mixSignature(kPixel, static_cast<std::uint64_t>(x) << 16 | value), false, true);
  return true;
}

ColorRef Surface::getPixel(int x, int y) const {
  if (lost_ || x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalidColor;
  flush();
  return colorRefFrom565(rawRow(y)[x]);
}

// ---- drawing calls

bool Surface::fillRect(Rect rect, std::uint16_t value) {
  if (lost_) return false;
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int right = std::min(rect.right, width_);
  const int bottom = std::min(rect.bottom, height_);
  if (left >= right || top >= bottom) return true;
  beginCall();
  const std::uint64_t span = static_cast<std::uint64_t>(left) << 32 | static_cast<std::uint64_t>(right) << 16 | value;
  const bool wholeRow = left == 0 && right == width_;
  markRows(top, bottom, mixSignature(kFill, span), wholeRow, false);
  Op op{};
  op.kind = Op::Kind::Fill;
  op.value = value;
  op.top = top;
  op.bottom = bottom;
  op.x = left;
  op.width = right - left;
  record(op, wholeRow);
  return true;
}

bool Surface::drawText(const Font* font, int x, int y, std::string_view text, ColorRef colour) {
  if (lost_) return false;
  if (!font || text.empty() || width_ == 0) return true;
  const auto [top, bottom] = textRows(font, y, text, height_);
  if (top >= bottom) return true;
  beginCall();
  // The same string in the same font, colour and place draws the same pixels.
  std::uint64_t operation = mixSignature(reinterpret_cast<std::uintptr_t>(font), static_cast<std::uint64_t>(colour));
  operation = mixSignature(
      operation, static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32 | static_cast<std::uint32_t>(y));
  // The bytes eight at a time, then the rest with the length, so no two strings mix alike.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, text.data() + i, 8);
    operation = mixSignature(operation, chunk);
  }
  std::uint64_t rest = text.size();
  for (; i < text.size(); ++i) rest = rest << 8 | static_cast<unsigned char>(text[i]);
  operation = mixSignature(operation, rest);
  // Each row gets its own slice of the glyphs: rows that held the same before differ after.
  for (int row = top; row < bottom; ++row)
    markRows(row, row + 1, mixSignature(operation, static_cast<std::uint64_t>(row)), false, false);
  Op op{};
  op.kind = Op::Kind::Text;
  op.top = top;
  op.bottom = bottom;
  op.x = x;
  op.y = y;
  op.font = font;
  op.colour = colour;
  op.textOffset = static_cast<std::uint32_t>(text_.size());
  op.textLength = static_cast<std::uint32_t>(text.size());
  text_.append(text);
  record(op, false);
  return true;
}

void Surface::recordBlit(int x, int y, const Surface& src, Rect srcRect, std::optional<std::uint16_t> key) {
  src.flush();
  beginCall();
  const int width = srcRect.right - srcRect.left;
  const int height = srcRect.bottom - srcRect.top;
  const std::uint64_t placement = blitPlacement(srcRect.left, width, x, key);
  const bool wholeRow = !key && x == 0 && width == width_;
  const std::uint64_t* from = src.signatures_.data() + srcRect.top;
  std::uint64_t* to = signatures_.data() + y;
  if (wholeRow)
    for (int r = 0; r < height; ++r) to[r] = mixSignature(kBlank, from[r] ^ placement);
  else
    for (int r = 0; r < height; ++r) to[r] = mixSignature(to[r], from[r] ^ placement);
  if ((sources_.empty() || sources_.back() != &src) &&
      std::find(sources_.begin(), sources_.end(), &src) == sources_.end()) {
    sources_.push_back(&src);
    src.readers_.push_back(this);
  }
  Op op{};
  op.kind = key ? Op::Kind::BlitKeyed : Op::Kind::Blit;
  op.value = key.value_or(0);
  op.top = y;
  op.bottom = y + height;
  op.x = x;
  op.y = srcRect.top;
  op.srcLeft = srcRect.left;
  op.width = width;
  op.src = &src;
  record(op, wholeRow);
}

void Surface::blitWithin(int x, int y, Rect srcRect, std::optional<std::uint16_t> key) {
  // Reading rows it writes: carried out now, from a copy of the source rectangle.
  settle();
  const int width = srcRect.right - srcRect.left;
  const int height = srcRect.bottom - srcRect.top;
  std::vector<std::uint16_t> copy(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<std::uint64_t> sourceSignatures(signatures_.begin() + srcRect.top, signatures_.begin() + srcRect.bottom);
  for (int r = 0; r < height; ++r)
    std::memcpy(copy.data() + static_cast<std::size_t>(r) * width, rawRow(srcRect.top + r) + srcRect.left,
                static_cast<std::size_t>(width) * sizeof(std::uint16_t));
  const std::uint64_t placement = blitPlacement(srcRect.left, width, x, key);
  const bool wholeRow = !key && x == 0 && width == width_;
  for (int r = 0; r < height; ++r) {
    copyRow(rawRow(y + r) + x, copy.data() + static_cast<std::size_t>(r) * width, width, key);
    held_[y + r] = signatures_[y + r] = mixSignature(wholeRow ? std::uint64_t{kBlank} : signatures_[y + r],
                                                     sourceSignatures[r] ^ placement);
  }
}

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

  const std::optional<std::uint16_t> key = keyed ? src.colorKey() : std::nullopt;
  if (&dst == &src)
    dst.blitWithin(x, y, srcRect, key);
  else
    dst.recordBlit(x, y, src, srcRect, key);
  return BlitResult::Ok;
}

}  // namespace platform
