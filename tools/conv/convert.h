// The converter's work, apart from its command line: JPEG bytes in, a 24-bit bottom-up Windows
// bitmap (BITMAPINFOHEADER, no palette) out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace conv {

// The game shows nothing larger than its 800 x 600 screen. A picture may be up to 4096 pixels on
// either side (five screens wide, almost seven high), so a bigger scan of the artwork still
// converts, while no JPEG makes more than 48 MB of bitmap or a decoder's buffers of more than
// about 100 MB. Larger ones are refused before any pixel is decoded.
inline constexpr unsigned kMaxSide = 4096;
// What a JPEG of that size may take at the very best quality, with room to spare.
inline constexpr std::size_t kMaxInputBytes = 64u << 20;
// A progressive picture is a handful of scans; thousands would only make the decoder spin.
inline constexpr int kMaxScans = 100;

// Decodes the JPEG held in [jpeg, jpeg + size) and writes the whole bitmap to fd at offset 0.
// Refuses, with the reason in error, a damaged or non-JPEG file, one larger than kMaxSide, and one
// whose data runs out before the picture is complete, whether or not the decoder says so. A
// warning of the decoder's is printed once, after inputName.
bool convert(const std::uint8_t* jpeg, std::size_t size, int fd, const char* inputName, std::string& error);
// The same into memory: the whole bitmap file in bitmap (empty on failure).
bool convert(const std::uint8_t* jpeg, std::size_t size, std::vector<std::uint8_t>& bitmap, const char* inputName,
             std::string& error);

}  // namespace conv
