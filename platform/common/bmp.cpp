// BMP reading. Every offset and size taken from the file is checked against the file's length in
// 64-bit arithmetic before it is used, so a damaged file ends in a message, never in a wild read.
#include "platform/common/bmp.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <new>

#include "fileio/read_regular.h"

namespace platform {
namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
constexpr std::size_t kFileHeaderSize = 14;

class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> d) : d_(d) {}
  std::uint64_t size() const { return d_.size(); }
  // The count is compared with what remains after offset instead of being added to it, so a huge
  // value cannot wrap round. In 100 bytes, has(96, 4) holds and has(97, 4) does not.
  bool has(std::uint64_t offset, std::uint64_t count) const {
    return offset <= d_.size() && count <= d_.size() - offset;
  }
  // Callers check has() first.
  std::uint8_t u8(std::uint64_t at) const { return d_[at]; }
  std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(d_[at] | (d_[at + 1] << 8)); }
  std::uint32_t u32(std::uint64_t at) const {
    return std::uint32_t{d_[at]} | (std::uint32_t{d_[at + 1]} << 8) | (std::uint32_t{d_[at + 2]} << 16) |
           (std::uint32_t{d_[at + 3]} << 24);
  }
  std::int32_t i32(std::uint64_t at) const { return static_cast<std::int32_t>(u32(at)); }
  const std::uint8_t* at(std::uint64_t offset) const { return d_.data() + offset; }

 private:
  std::span<const std::uint8_t> d_;
};

struct Rgb {
  std::uint8_t r, g, b;
};

// One colour channel of a bit-field pixel, widened to 8 bits by repeating its bits (5 bits
// abcde become abcdeabc), the same expansion the 16-bit surfaces use, so 0 stays 0, the full
// value becomes 255, and 16-bit pictures convert back to their own pixels.
class Channel {
 public:
  // The shift is the number of zero bits below the mask, and the width runs up to its highest set
  // bit: 0x07E0 gives shift 5 and 6 bits. A zero mask is handled apart, because countr_zero would
  // return 32, too far to shift a 32-bit value; it gives 0 bits, and the channel then reads as 0.
  explicit Channel(std::uint32_t mask)
      : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0), bits_(mask ? std::bit_width(mask >> shift_) : 0) {}
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (bits_ == 0) return 0;
    const std::uint32_t v = (pixel & mask_) >> shift_;
    // A wider channel keeps its top 8 bits: at 10 bits, 1023 becomes 255.
    if (bits_ >= 8) return static_cast<std::uint8_t>(v >> (bits_ - 8));
    std::uint32_t out = 0;
    // Each pass lays another copy of v one width lower, until none would reach into the byte. At 5
    // bits, at is 3 and then -2, so 22 gives 176 | 5 = 181.
    for (int at = 8 - bits_; at > -bits_; at -= bits_) out |= at >= 0 ? v << at : v >> -at;
    return static_cast<std::uint8_t>(out);
  }

 private:
  std::uint32_t mask_;
  int shift_;
  int bits_;
};

BmpResult fail(std::string message) {
  BmpResult r;
  r.error = std::move(message);
  return r;
}

// The header values as decodeChecked hands them to the decoders: width and height from 1 to
// kMaxBitmapSide, pixelOffset inside the file, at least one palette entry when bitCount is 8 or
// less, and masks set only for bit-field pictures.
struct Layout {
  std::int64_t width = 0;
  std::int64_t height = 0;  // always positive
  bool topDown = false;
  unsigned bitCount = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t masks[3] = {0, 0, 0};
  std::vector<Rgb> palette;
  std::uint64_t pixelOffset = 0;
};

// An RLE8 or RLE4 picture, decoded a two-byte command at a time: a run of one value, or after a
// zero byte an escape (end of row, end of picture, a jump, or a literal run of indices). Pixels
// outside the coded area keep palette entry 0, as all-zero bits would.
class RleDecoder {
 public:
  RleDecoder(const Bytes& in, const Layout& l, RgbImage image)
      : in_(in), l_(l), image_(std::move(image)), four_(l.compression == kRle4), pos_(l.pixelOffset) {}

  BmpResult run() {
    fillBackground();
    for (;;) {
      if (!in_.has(pos_, 2)) {
        // Data that stops without its end marker is only acceptable once every row was ended.
        if (y_ >= l_.height) break;
        return fail("RLE data ends before the end of the picture");
      }
      const unsigned a = in_.u8(pos_), b = in_.u8(pos_ + 1);
      pos_ += 2;
      if (a > 0) {
        for (unsigned i = 0; i < a; ++i) put(indexIn(b, i));
      } else if (b == 1) {
        break;
      } else if (const char* refused = escape(b)) {
        return fail(refused);
      }
      if (badIndex_) return fail("palette index out of range");
    }
    BmpResult r;
    r.image = std::move(image_);
    return r;
  }

 private:
  void fillBackground() {
    const Rgb background = l_.palette[0];
    for (std::size_t i = 0; i < image_.rgb.size(); i += 3) {
      image_.rgb[i] = background.r;
      image_.rgb[i + 1] = background.g;
      image_.rgb[i + 2] = background.b;
    }
  }

  // The i-th index a byte holds: the byte itself, or in RLE4 its high and low nibble in turn.
  unsigned indexIn(unsigned byte, unsigned i) const { return four_ ? (i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte; }

  void put(unsigned index) {
    if (index >= l_.palette.size()) badIndex_ = true;
    if (!badIndex_ && x_ < l_.width && y_ < l_.height) {
      const Rgb c = l_.palette[index];
      std::uint8_t* p = &image_.rgb[static_cast<std::size_t>(((l_.height - 1 - y_) * l_.width + x_) * 3)];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
    ++x_;
  }

  // The escapes but the end of the picture: 0 ends the row, 2 jumps, more is a literal run of that
  // many indices padded to a whole pair of bytes. Why the data is refused, or null.
  const char* escape(unsigned b) {
    if (b == 0) {
      x_ = 0;
      ++y_;
      return nullptr;
    }
    if (b == 2) {
      if (!in_.has(pos_, 2)) return "RLE data ends inside a position jump";
      x_ += in_.u8(pos_);
      y_ += in_.u8(pos_ + 1);
      pos_ += 2;
      return nullptr;
    }
    const std::uint64_t bytes = four_ ? (b + 1) / 2 : b;
    const std::uint64_t padded = (bytes + 1) & ~std::uint64_t{1};
    if (!in_.has(pos_, padded)) return "RLE data ends inside a run";
    for (unsigned i = 0; i < b; ++i) put(indexIn(in_.u8(pos_ + (four_ ? i / 2 : i)), i));
    pos_ += padded;
    return nullptr;
  }

  const Bytes& in_;
  const Layout& l_;
  RgbImage image_;
  const bool four_;
  std::uint64_t pos_;
  std::int64_t x_ = 0, y_ = 0;  // y counts rows from the bottom
  bool badIndex_ = false;
};

BmpResult decodeRle(const Bytes& in, const Layout& l, RgbImage image) {
  return RleDecoder(in, l, std::move(image)).run();
}

// Turns one row of uncompressed pixels into RGB: palette indices of 1, 4 or 8 bits, 16 or 32 bits
// under the colour masks (5-5-5 without them), or 24 and 32 bits in blue-green-red order.
class RowDecoder {
 public:
  explicit RowDecoder(const Layout& l) : l_(l), red_(maskOf(l, 0)), green_(maskOf(l, 1)), blue_(maskOf(l, 2)) {}

  // False when a palette index is out of range.
  bool decode(const std::uint8_t* s, std::uint8_t* d) const {
    const std::size_t paletteSize = l_.palette.size();
    for (std::int64_t x = 0; x < l_.width; ++x, d += 3) {
      switch (l_.bitCount) {
        case 1:
        case 4:
        case 8: {
          const std::uint64_t bit = static_cast<std::uint64_t>(x) * l_.bitCount;
          const unsigned byte = s[bit / 8];
          const unsigned index = (byte >> (8 - l_.bitCount - bit % 8)) & ((1u << l_.bitCount) - 1);
          if (index >= paletteSize) return false;
          d[0] = l_.palette[index].r;
          d[1] = l_.palette[index].g;
          d[2] = l_.palette[index].b;
          break;
        }
        case 16: masked(std::uint32_t{s[x * 2]} | (std::uint32_t{s[x * 2 + 1]} << 8), d); break;
        case 24:
          d[0] = s[x * 3 + 2];
          d[1] = s[x * 3 + 1];
          d[2] = s[x * 3];
          break;
        case 32:
          if (l_.compression == kRgb) {
            d[0] = s[x * 4 + 2];
            d[1] = s[x * 4 + 1];
            d[2] = s[x * 4];
          } else {
            masked(std::uint32_t{s[x * 4]} | (std::uint32_t{s[x * 4 + 1]} << 8) | (std::uint32_t{s[x * 4 + 2]} << 16) |
                       (std::uint32_t{s[x * 4 + 3]} << 24),
                   d);
          }
          break;
      }
    }
    return true;
  }

 private:
  // Uncompressed 16-bit pixels are 5-5-5; otherwise the file's masks say.
  static std::uint32_t maskOf(const Layout& l, int channel) {
    static constexpr std::uint32_t rgb555[3] = {0x7C00, 0x03E0, 0x001F};
    return l.compression == kRgb && l.bitCount == 16 ? rgb555[channel] : l.masks[channel];
  }
  void masked(std::uint32_t v, std::uint8_t* d) const {
    d[0] = red_(v);
    d[1] = green_(v);
    d[2] = blue_(v);
  }

  const Layout& l_;
  const Channel red_, green_, blue_;
};

BmpResult decodePixels(const Bytes& in, const Layout& l, BmpPixels pixels) {
  const bool rle = l.compression == kRle8 || l.compression == kRle4;
  const std::uint64_t stride = (static_cast<std::uint64_t>(l.width) * l.bitCount + 31) / 32 * 4;
  // Checked before the picture is allocated, so a short file cannot claim a huge one.
  if (!rle && !in.has(l.pixelOffset, stride * static_cast<std::uint64_t>(l.height)))
    return fail("pixel data runs past the end of the file");
  // Run-length data codes at most 255 pixels in two bytes; a picture its data could not fill that
  // way is refused before memory is taken for it.
  if (rle && static_cast<std::uint64_t>(l.width) * static_cast<std::uint64_t>(l.height) >
                 (in.size() - l.pixelOffset) / 2 * 255)
    return fail("RLE data is too short for a picture of " + std::to_string(l.width) + " x " + std::to_string(l.height));

  RgbImage image;
  image.width = static_cast<int>(l.width);
  image.height = static_cast<int>(l.height);
  if (pixels == BmpPixels::SizeOnly && !rle && l.bitCount >= 16) {
    BmpResult sized;
    sized.image = std::move(image);
    return sized;
  }
  image.rgb.assign(static_cast<std::size_t>(l.width * l.height * 3), 0);
  if (rle) return decodeRle(in, l, std::move(image));

  const RowDecoder row(l);
  for (std::int64_t y = 0; y < l.height; ++y) {
    const std::int64_t fileRow = l.topDown ? y : l.height - 1 - y;
    const std::uint8_t* s = in.at(l.pixelOffset + static_cast<std::uint64_t>(fileRow) * stride);
    if (!row.decode(s, &image.rgb[static_cast<std::size_t>(y * l.width * 3)]))
      return fail("palette index out of range");
  }
  BmpResult r;
  r.image = std::move(image);
  return r;
}

// Where the header says the palette lies, and how many colours it says are used (0: all the
// depth has).
struct PaletteAt {
  std::uint64_t offset = 0;
  std::uint64_t colorsUsed = 0;
  std::size_t entrySize = 4;  // blue, green, red, reserved
};

// BITMAPCOREHEADER: 16-bit unsigned sizes, always bottom-up, three-byte palette entries. Empty
// when it is one the reader takes, else why not.
std::string readCoreHeader(const Bytes& in, Layout& l, PaletteAt& palette) {
  l.width = in.u16(18);
  l.height = in.u16(20);
  l.bitCount = in.u16(24);
  palette.entrySize = 3;
  if (l.bitCount != 1 && l.bitCount != 4 && l.bitCount != 8 && l.bitCount != 24)
    return "unsupported bit depth " + std::to_string(l.bitCount);
  return {};
}

// BITMAPINFOHEADER and its later, longer forms: signed sizes (a negative height is top-down), a
// compression, and bit-field masks.
std::string readInfoHeader(const Bytes& in, std::uint32_t headerSize, Layout& l, PaletteAt& palette) {
  l.width = in.i32(18);
  const std::int64_t height = in.i32(22);
  l.topDown = height < 0;
  l.height = height < 0 ? -height : height;
  l.bitCount = in.u16(28);
  l.compression = in.u32(30);
  palette.colorsUsed = in.u32(46);
  const bool fields = l.compression == kBitFields || l.compression == kAlphaBitFields;
  if (fields) {
    // The masks follow a plain info header; later headers hold them at the same place inside.
    if (headerSize == 40) {
      const std::uint64_t maskBytes = l.compression == kAlphaBitFields ? 16 : 12;
      if (!in.has(54, maskBytes)) return "bit-field masks truncated";
      palette.offset += maskBytes;
    }
    for (int i = 0; i < 3; ++i) l.masks[i] = in.u32(54 + 4 * i);
  }
  const bool valid = (l.compression == kRgb && (l.bitCount == 1 || l.bitCount == 4 || l.bitCount == 8 ||
                                                l.bitCount == 16 || l.bitCount == 24 || l.bitCount == 32)) ||
                     (l.compression == kRle8 && l.bitCount == 8) || (l.compression == kRle4 && l.bitCount == 4) ||
                     (fields && (l.bitCount == 16 || l.bitCount == 32));
  if (!valid)
    return "unsupported compression " + std::to_string(l.compression) + " at " + std::to_string(l.bitCount) + " bits";
  if (l.topDown && (l.compression == kRle8 || l.compression == kRle4)) return "a compressed bitmap cannot be top-down";
  return {};
}

// The palette of a picture of 8 bits or fewer; empty when it lies in the file, else why not.
std::string readPalette(const Bytes& in, const PaletteAt& at, Layout& l) {
  if (l.bitCount > 8) return {};
  const std::uint64_t full = std::uint64_t{1} << l.bitCount;
  const std::uint64_t count = at.colorsUsed == 0 ? full : std::min(at.colorsUsed, full);
  if (!in.has(at.offset, count * at.entrySize)) return "palette runs past the end of the file";
  l.palette.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < l.palette.size(); ++i) {
    const std::uint64_t entry = at.offset + i * at.entrySize;  // blue, green, red[, reserved]
    l.palette[i] = {in.u8(entry + 2), in.u8(entry + 1), in.u8(entry)};
  }
  return {};
}

BmpResult decodeChecked(std::span<const std::uint8_t> file, BmpPixels pixels) {
  const Bytes in(file);
  if (!in.has(0, kFileHeaderSize + 4)) return fail("file too short for a bitmap");
  if (in.u8(0) != 'B' || in.u8(1) != 'M') return fail("not a BMP file");
  Layout l;
  l.pixelOffset = in.u32(10);
  const std::uint32_t headerSize = in.u32(14);
  if (!in.has(kFileHeaderSize, headerSize)) return fail("bitmap header truncated");

  PaletteAt palette;
  palette.offset = kFileHeaderSize + std::uint64_t{headerSize};
  std::string refused;
  if (headerSize == 12)
    refused = readCoreHeader(in, l, palette);
  else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124)
    refused = readInfoHeader(in, headerSize, l, palette);
  else
    refused = "unsupported bitmap header size " + std::to_string(headerSize);
  if (!refused.empty()) return fail(refused);

  if (l.width <= 0 || l.height <= 0) return fail("bitmap has no pixels");
  if (l.width > kMaxBitmapSide || l.height > kMaxBitmapSide)
    return fail("bitmap size " + std::to_string(l.width) + " x " + std::to_string(l.height) + " is too large");
  refused = readPalette(in, palette, l);
  if (!refused.empty()) return fail(refused);
  if (l.pixelOffset < kFileHeaderSize + headerSize || l.pixelOffset >= in.size())
    return fail("pixel data offset " + std::to_string(l.pixelOffset) + " lies outside the pixel area");
  return decodePixels(in, l, pixels);
}

}  // namespace

BmpResult decodeBmp(std::span<const std::uint8_t> file, BmpPixels pixels) {
  // A run-length picture may rightly be far larger than its file; when memory runs out for one,
  // that is a refusal like any other.
  try {
    return decodeChecked(file, pixels);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the picture");
  }
}

namespace {
// Atomic, so that one thread may set the observer while another loads a picture; null means none.
std::atomic<BmpReadObserver> readObserver{nullptr};
}  // namespace

void setBmpReadObserver(BmpReadObserver observer) { readObserver.store(observer); }

BmpResult loadBmp(const std::string& path, BmpPixels pixels) {
  fileio::ReadResult file = fileio::readRegularFile(path.c_str(), kMaxBitmapFileBytes);
  if (!file.ok()) {
    switch (file.status) {
      case fileio::ReadStatus::Missing:
      case fileio::ReadStatus::NotRegular: return fail(path + ": not a readable file");
      case fileio::ReadStatus::TooLarge:
      case fileio::ReadStatus::NoMemory: return fail(path + ": too large to read");
      default: return fail(path + ": read error");
    }
  }
  // The pointer is loaded once, so the test and the call use the same value even if the observer
  // is replaced in between. It sees the bytes before decoding, hence also those of files that
  // decodeBmp then refuses.
  if (const BmpReadObserver observer = readObserver.load()) observer(path, file.bytes);
  BmpResult r = decodeBmp(file.bytes, pixels);
  if (!r.ok()) r.error = path + ": " + r.error;
  return r;
}

// Stretches or shrinks the source rectangle over the whole surface, taking one source pixel for
// each target pixel without blending. A source width or height of 0 stands for that of the whole
// picture. Returns false without drawing when the arguments do not fit, the picture has no pixels
// or the surface cannot be locked.
bool copyToSurface(const RgbImage& image, Surface& surface, int srcX, int srcY, int srcWidth, int srcHeight) {
  if (image.width <= 0 || image.height <= 0 || srcWidth < 0 || srcHeight < 0) return false;
  if (image.rgb.size() < static_cast<std::size_t>(image.width) * image.height * 3) return false;  // read for its size
  const LockedPixels view = surface.lock();
  if (!view) return false;
  const std::int64_t sw = srcWidth ? srcWidth : image.width;
  const std::int64_t sh = srcHeight ? srcHeight : image.height;
  for (int dy = 0; dy < view.height; ++dy) {
    // Maps the target row to its source row, rounding down: with sh = 240 on a 480-row surface,
    // rows 10 and 11 both read srcY + 5. Rows and columns that fall outside the picture are
    // skipped, so the surface keeps what it had there.
    const std::int64_t sy = srcY + dy * sh / view.height;
    if (sy < 0 || sy >= image.height) continue;
    const std::uint8_t* s = &image.rgb[static_cast<std::size_t>(sy * image.width * 3)];
    // The pitch counts 16-bit pixels, not bytes, as it is added to a pixel pointer.
    std::uint16_t* d = view.pixels + static_cast<std::size_t>(dy) * view.pitch;
    for (int dx = 0; dx < view.width; ++dx) {
      const std::int64_t sx = srcX + dx * sw / view.width;
      if (sx < 0 || sx >= image.width) continue;
      d[dx] = rgbTo565(s[sx * 3], s[sx * 3 + 1], s[sx * 3 + 2]);
    }
  }
  return true;
}

}  // namespace platform
