// Windows bitmap files: reading them into 24-bit pictures and copying those into 16-bit surfaces.
// Reads what paint programs save: core (OS/2 1.x), info, V4 and V5 headers; 1, 4 and 8 bits with a
// palette, RLE8 and RLE4, 16 bits (5-5-5 or bit fields), 24 bits, 32 bits (plain or bit fields),
// bottom-up and top-down. A damaged file is refused with a message; nothing is read past its end,
// and no memory is taken for a picture the file's data cannot fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/common/surface.h"

namespace platform {

// Pictures larger than this on either side are taken for damage rather than art.
inline constexpr int kMaxBitmapSide = 16384;
// The largest bitmap file read: a 4096 x 4096 picture at 32 bits a pixel with the largest header
// and palette, and room to spare (the game shows nothing larger than its 800 x 600 screen, and the
// start-up converter makes nothing larger than 4096 on a side). A larger file is refused unread.
inline constexpr std::size_t kMaxBitmapFileBytes = std::size_t{4096} * 4096 * 4 + 65536;

// A 24-bit picture, rows from the top, 3 bytes a pixel in the order red, green, blue.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

struct BmpResult {
  RgbImage image;     // the picture, when error is empty
  std::string error;  // why the file was refused; empty on success
  bool ok() const { return error.empty(); }
};

// What a read makes of the picture: all its pixels, or (for a display that draws none) only its
// size where no pixel can make the file fail (16, 24 and 32 bits unpacked); a file whose pixels
// must each be checked (palette indices, run-length codes) is decoded whole either way. Every
// file is accepted or refused as a whole read would take it.
enum class BmpPixels { All, SizeOnly };

// Reads a BMP file.
BmpResult loadBmp(const std::string& path, BmpPixels pixels = BmpPixels::All);
// Shown every file loadBmp has read whole, before it is decoded, on the reading thread: the
// journal layer fingerprints a bitmap from the loader's own read. Null (the default): nobody.
using BmpReadObserver = void (*)(const std::string& path, std::span<const std::uint8_t> file);
void setBmpReadObserver(BmpReadObserver observer);
// Decodes a BMP file held in memory.
BmpResult decodeBmp(std::span<const std::uint8_t> file, BmpPixels pixels = BmpPixels::All);

// Copies a picture into a surface, converting each pixel to 16 bits as the display does
// (rgbTo565). The source rectangle (srcX, srcY, srcWidth, srcHeight) of the picture, where a width
// or height of 0 means the picture's own, is drawn over the whole surface; when the sizes differ it
// is stretched by repeating or dropping pixels, and surface pixels that would come from outside the
// picture keep their value. False (nothing copied) when the surface is lost or either side empty.
bool copyToSurface(const RgbImage& image, Surface& surface, int srcX = 0, int srcY = 0, int srcWidth = 0,
                   int srcHeight = 0);

}  // namespace platform
