// PNG writing for screenshots: 8-bit RGB, no interlace, compressed with our own small deflate
// (fixed Huffman codes over a greedy LZ77 match search, stored blocks when that does not pay).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/common/surface.h"

namespace platform {

// The whole PNG file for a picture of width x height whose rgb holds width * height * 3 bytes,
// rows from the top, red, green, blue. Empty when the sizes do not agree or are not positive.
std::vector<std::uint8_t> encodePng(int width, int height, std::span<const std::uint8_t> rgb);

// Writes encodePng's file to path. The picture goes to a temporary file beside path first and
// replaces path only once complete, so a failed write leaves no half file and keeps an old one.
// False on any failure, with the reason in *error when error is given.
bool writePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
              std::string* error = nullptr);

// A surface's pixels as 24-bit RGB bytes (rows from the top), each channel's high bits repeated
// into its low bits (see colorRefFrom565). Reads the memory whether or not the surface is lost.
std::vector<std::uint8_t> surfaceToRgb(const Surface& surface);

}  // namespace platform
