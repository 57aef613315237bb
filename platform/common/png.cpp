// PNG encoding: filtered scanlines, a zlib stream of deflate data, CRC-checked chunks.
#include "platform/common/png.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

// Encodes 24-bit RGB pixels as a PNG in memory and writes it to disk by way of a temporary file.
// The pixels pass through filterScanlines, then zlibStream, and putChunk wraps the result with its
// length, type and CRC. zlibStream compresses with deflateFixed, where MatchFinder looks for
// repeated bytes and BitWriter packs the codes, and falls back to deflateStored when that would
// come out too large. Both helpers carry state from one step to the next, so positions and codes
// must reach them in stream order. surfaceToRgb prepares such pixels from a 16-bit surface.
const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

std::uint32_t crc32(std::span<const std::uint8_t> data) {
  // Starting from all ones makes leading zero bytes count; from zero they would leave the sum
  // unchanged.
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : data) c = crcTable()[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> data) {
  std::uint32_t a = 1, b = 0;
  std::size_t i = 0;
  while (i < data.size()) {
    // 5552 bytes is the most that can be summed before b may pass 2^32.
    const std::size_t end = std::min(data.size(), i + 5552);
    for (; i < end; ++i) {
      a += data[i];
      b += a;
    }
    // The remainders are taken once per run of bytes rather than for each byte, which the bound
    // above makes possible. Empty input gives 1.
    a %= 65521;
    b %= 65521;
  }
  return (b << 16) | a;
}

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void putChunk(std::vector<std::uint8_t>& out, const char type[4], std::span<const std::uint8_t> data) {
  putBe32(out, static_cast<std::uint32_t>(data.size()));
  // Marked after the length is written, because the CRC covers the type and the data but not the
  // length.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBe32(out, crc32(std::span(out).subspan(start)));
}

// Deflate bits go out least significant first; Huffman codes are defined most significant first
// and so are reversed on the way in.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void bits(std::uint32_t value, int count) {
    // Between calls fewer than 8 bits are waiting, so 64 bits have ample room. value must have no
    // bits set above count, or they would spoil what follows: bits(1, 1) then bits(1, 2) leave
    // binary 011.
    acc_ |= std::uint64_t{value} << fill_;
    fill_ += count;
    while (fill_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      fill_ -= 8;
    }
  }
  void code(std::uint32_t code, int length) {
    std::uint32_t r = 0;
    // Bit i moves to the mirrored place: the 5-bit code 00001 goes out as 10000.
    for (int i = 0; i < length; ++i) r |= ((code >> i) & 1) << (length - 1 - i);
    bits(r, length);
  }
  void flush() {
    // The last byte is filled up with zero bits; nothing is added when the bits already end on a
    // byte.
    if (fill_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_));
    acc_ = 0;
    fill_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  int fill_ = 0;
};

// Entry l belongs to symbol 257 + l: the shortest length it stands for, with the extra bits that
// follow below. Length 20 is entry 12, base 19, so symbol 269 and the value 1 in 2 extra bits.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same scheme for distances: 100 is entry 13, base 97, with the value 3 in 5 extra bits.
constexpr std::array<int, 30> kDistBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                           33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Symbols below 256 are literal bytes, 256 ends the block and higher ones are match lengths. The
// code's width depends on the range: byte 65 is 0x71 in 8 bits, symbol 256 is seven zero bits.
void fixedLiteral(BitWriter& w, int symbol) {
  if (symbol < 144)
    w.code(0x30 + symbol, 8);
  else if (symbol < 256)
    w.code(0x190 + symbol - 144, 9);
  else if (symbol < 280)
    w.code(symbol - 256, 7);
  else
    w.code(0xC0 + symbol - 280, 8);
}

// length must be 3 to 258 and distance 1 to 32768; a smaller value would walk off the front of the
// tables. Searching from the top gives length 258 its own entry, without extra bits.
void fixedMatch(BitWriter& w, int length, int distance) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  fixedLiteral(w, 257 + l);
  w.bits(length - kLengthBase[l], kLengthExtra[l]);
  int d = 29;
  while (kDistBase[d] > distance) --d;
  w.code(d, 5);
  w.bits(distance - kDistBase[d], kDistExtra[d]);
}

// The shortest match deflate can express, and also the number of bytes the hash reads.
constexpr int kMinMatch = 3;

// Earlier positions of the input by a hash of their next three bytes, each chained to the one
// before it with the same hash, and the longest match found among a bounded number of them.
class MatchFinder {
 public:
  struct Match {
    int length = 0, distance = 0;
  };

  explicit MatchFinder(std::span<const std::uint8_t> in)
      : in_(in), head_(std::size_t{1} << kHashBits, -1), prev_(in.size(), -1) {}

  // Positions must be inserted in rising order, so that each chain runs from the nearest to the
  // farthest. The last two have no three bytes to hash and are left out.
  void insert(std::size_t i) {
    if (i + kMinMatch > in_.size()) return;
    const auto h = hash(i);
    prev_[i] = head_[h];
    head_[h] = static_cast<std::int64_t>(i);
  }

  // The longest earlier match of the bytes at i within the window; length 0 when none can be.
  Match longest(std::size_t i) const {
    Match best;
    if (i + kMinMatch > in_.size()) return best;
    const std::size_t limit = std::min<std::size_t>(kMaxMatch, in_.size() - i);
    std::int64_t candidate = head_[hash(i)];
    // The cap bounds the time spent on repetitive input, at the price of sometimes missing a
    // longer match.
    for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain, candidate = prev_[candidate]) {
      const std::size_t c = static_cast<std::size_t>(candidate);
      // Everything further down the chain is older still, so the search can stop.
      if (i - c > kWindow) break;
      // Candidates share only a hash, so the bytes are compared from the start. A match may run on
      // past i: in "aaaa" position 1 matches position 0 for 3 bytes at distance 1, and the decoder
      // copies bytes it has just written.
      std::size_t len = 0;
      while (len < limit && in_[c + len] == in_[i + len]) ++len;
      // Only a strictly longer match replaces the best, so among equals the nearest wins, which
      // never needs more distance bits.
      if (static_cast<int>(len) > best.length) {
        best = {static_cast<int>(len), static_cast<int>(i - c)};
        if (len == limit) break;
      }
    }
    return best;
  }

 private:
  static constexpr int kWindow = 32768, kMaxMatch = 258, kMaxChain = 32, kHashBits = 15;

  std::uint32_t hash(std::size_t i) const {
    const std::uint32_t v = (std::uint32_t{in_[i]} << 16) | (std::uint32_t{in_[i + 1]} << 8) | in_[i + 2];
    // The product wraps at 32 bits, and its top 15 bits choose one of the 32768 heads.
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  std::span<const std::uint8_t> in_;
  std::vector<std::int64_t> head_;
  std::vector<std::int64_t> prev_;
};

// One final block with the fixed codes: each position a match the finder gives, or a literal.
std::vector<std::uint8_t> deflateFixed(std::span<const std::uint8_t> in) {
  std::vector<std::uint8_t> out;
  out.reserve(in.size() / 4 + 16);
  BitWriter w(out);
  w.bits(1, 1);  // final block
  w.bits(1, 2);  // fixed Huffman codes

  MatchFinder finder(in);
  std::size_t i = 0;
  while (i < in.size()) {
    const MatchFinder::Match match = finder.longest(i);
    if (match.length >= kMinMatch) {
      fixedMatch(w, match.length, match.distance);
      // Every position the match covers is inserted, so later matches can begin inside it. This
      // comes after the search, or a position would find itself at distance 0.
      for (int k = 0; k < match.length; ++k) finder.insert(i + k);
      i += static_cast<std::size_t>(match.length);
    } else {
      fixedLiteral(w, in[i]);
      finder.insert(i);
      ++i;
    }
  }
  // The end-of-block symbol, needed even when the input is empty.
  fixedLiteral(w, 256);
  w.flush();
  return out;
}

std::vector<std::uint8_t> deflateStored(std::span<const std::uint8_t> in) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  // The body runs at least once, so empty input still yields the final block that a stream must
  // have.
  do {
    // The length field has 16 bits: 70000 bytes become blocks of 65535 and 4465.
    const std::size_t len = std::min<std::size_t>(65535, in.size() - i);
    out.push_back(i + len == in.size() ? 1 : 0);  // final flag, stored type, aligned
    out.push_back(static_cast<std::uint8_t>(len));
    out.push_back(static_cast<std::uint8_t>(len >> 8));
    // The length is repeated with its bits inverted, as the format requires for a stored block.
    out.push_back(static_cast<std::uint8_t>(~len));
    out.push_back(static_cast<std::uint8_t>(~len >> 8));
    out.insert(out.end(), in.begin() + i, in.begin() + i + len);
    i += len;
  } while (i < in.size());
  return out;
}

std::vector<std::uint8_t> zlibStream(std::span<const std::uint8_t> raw) {
  std::vector<std::uint8_t> body = deflateFixed(raw);
  // Stored blocks cost 5 bytes for each block, so the limit is never below the stored size: 70000
  // bytes give 70010, just what two blocks take.
  if (body.size() > raw.size() + raw.size() / 65535 * 5 + 5) body = deflateStored(raw);
  std::vector<std::uint8_t> out = {0x78, 0x01};  // deflate, 32K window, no dictionary
  out.insert(out.end(), body.begin(), body.end());
  // The checksum is of the bytes before compression, and goes high byte first, unlike the fields
  // inside deflate.
  putBe32(out, adler32(raw));
  return out;
}

// Picks the neighbour nearest to a + b - c: for 10, 20 and 12 that is 18, so b. Ties go to a, then
// b; a decoder settles them in this order, so changing it would spoil pictures.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Each scanline gets the filter whose output has the smallest sum of magnitudes, the usual guess
// at what compresses best.
std::vector<std::uint8_t> filterScanlines(int width, int height, std::span<const std::uint8_t> rgb) {
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> out;
  out.reserve((stride + 1) * height);
  std::vector<std::uint8_t> zero(stride, 0), trial(stride);
  std::vector<std::uint8_t> best(stride);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* cur = rgb.data() + y * stride;
    // The row above the first counts as zeros, as does the pixel left of each row.
    const std::uint8_t* up = y > 0 ? cur - stride : zero.data();
    std::uint64_t bestScore = UINT64_MAX;
    std::uint8_t bestType = 0;
    for (std::uint8_t type = 0; type < 5; ++type) {
      std::uint64_t score = 0;
      for (std::size_t x = 0; x < stride; ++x) {
        // Three bytes back is the same colour of the pixel to the left. The predictions use the
        // unfiltered bytes, which the decoder will have rebuilt by then.
        const int a = x >= 3 ? cur[x - 3] : 0, b = up[x], c = x >= 3 ? up[x - 3] : 0;
        int predictor = 0;
        switch (type) {
          case 1: predictor = a; break;
          case 2: predictor = b; break;
          case 3: predictor = (a + b) / 2; break;
          case 4: predictor = paeth(a, b, c); break;
        }
        // The difference wraps modulo 256 and is scored as a signed byte: 3 - 5 is stored as 254
        // and counts as 2.
        trial[x] = static_cast<std::uint8_t>(cur[x] - predictor);
        score += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(trial[x])));
      }
      if (score < bestScore) {
        bestScore = score;
        bestType = type;
        // The swap saves a copy; the old bytes left in trial are all overwritten by the next type.
        best.swap(trial);
      }
    }
    out.push_back(bestType);
    out.insert(out.end(), best.begin(), best.end());
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> encodePng(int width, int height, std::span<const std::uint8_t> rgb) {
  if (width <= 0 || height <= 0) return {};
  // Counted in 64 bits, which any two int sizes fit, and checked before filterScanlines reads rows
  // by these sizes.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3 != rgb.size()) return {};

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  putBe32(header, static_cast<std::uint32_t>(width));
  putBe32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, standard filters, no interlace
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", zlibStream(filterScanlines(width, height, rgb)));
  putChunk(png, "IEND", {});
  return png;
}

bool writePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb, std::string* error) {
  auto failed = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  const std::vector<std::uint8_t> png = encodePng(width, height, rgb);
  if (png.empty()) return failed("picture size and pixel count do not agree");

  // The temporary lies beside the target so that the rename stays on one file system. An earlier
  // picture at path is left alone until the new one is completely written.
  const std::string temp = path + ".part";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return failed("cannot create " + temp);
    f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closed before the test, since buffered bytes may fail to reach the disk only at this point.
    f.close();
    if (!f) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return failed("write error");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    // A separate code for the clean-up, so ec still holds the rename's own error for the message.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return failed("cannot replace the file: " + ec.message());
  }
  return true;
}

std::vector<std::uint8_t> surfaceToRgb(const Surface& surface) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(surface.width()) * surface.height() * 3);
  // d runs on through the packed output from row to row, while each source row is fetched by its
  // number, so padding between surface rows would do no harm.
  std::uint8_t* d = out.data();
  for (int y = 0; y < surface.height(); ++y) {
    const std::uint16_t* s = surface.row(y);
    for (int x = 0; x < surface.width(); ++x, d += 3) {
      d[0] = red565(s[x]);
      d[1] = green565(s[x]);
      d[2] = blue565(s[x]);
    }
  }
  return out;
}

}  // namespace platform
