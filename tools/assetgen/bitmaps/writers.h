// File formats the generator writes: Windows BMP (24-bit and 8-bit with a
// palette), JPEG through libjpeg, and PNG with its own stored-block zlib stream.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image8.h"

namespace assetgen::gfx {

// Uncompressed 24-bit bottom-up BMP with a BITMAPINFOHEADER.
std::vector<uint8_t> encodeBmp24(const Image8& img);
// 8 bits per pixel, bottom-up, with a palette of palette.size() (<= 256) entries.
std::vector<uint8_t> encodeBmp8(int w, int h, const std::vector<uint8_t>& indices, const std::vector<Rgb8>& palette);
std::vector<uint8_t> encodeJpeg(const Image8& img, int quality);
// RGBA, 8 bits per channel, top row first.
std::vector<uint8_t> encodePng(int w, int h, const std::vector<uint8_t>& rgba);

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0);
uint32_t adler32(const uint8_t* data, size_t n, uint32_t adler = 1);

// Writes bytes to a file, throwing std::runtime_error with the path on failure.
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace assetgen::gfx
