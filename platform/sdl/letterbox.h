// Where the 800 x 600 picture sits in a window of any size (scaled to fit, aspect kept, black
// bars around it), and the way back from a window position to game coordinates. The picture
// and the mouse both go through these, so a pixel under the pointer is the pixel the game means.
#pragma once
#include <cstdint>

namespace sdl {

constexpr int kGameWidth = 800;
constexpr int kGameHeight = 600;

struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle centred in an output of outW x outH pixels; empty for an empty output.
PictureRect pictureRect(int outW, int outH);

// The source column (or row) that output column i of a picture of size outSize shows, for a
// source of srcSize: nearest neighbour, sampled at the output pixel's centre.
inline int sourceIndex(int i, int outSize, int srcSize) {
  return static_cast<int>((static_cast<int64_t>(2 * i + 1) * srcSize) / (2 * static_cast<int64_t>(outSize)));
}

// The first output index that shows source index s or a later one (outSize for s == srcSize), so
// source rows [a, b) appear on output rows [firstOutputIndex(a), firstOutputIndex(b)).
inline int firstOutputIndex(int s, int outSize, int srcSize) {
  const int64_t numerator = 2 * static_cast<int64_t>(s) * outSize - srcSize;
  if (numerator <= 0) return 0;
  const int64_t denominator = 2 * static_cast<int64_t>(srcSize);
  return static_cast<int>((numerator + denominator - 1) / denominator);
}

struct GamePoint {
  int x = 0, y = 0;
};

// A position in window coordinates (winW x winH, as the window system reports them; the output may
// have more pixels on a high-density screen) to game coordinates, clamped to the picture: a
// position over a bar gives the picture's nearest edge.
GamePoint toGame(int windowX, int windowY, int winW, int winH, int outW, int outH);

// Converts and scales the rows [firstRow, endRow) of an 800 x 600 RGB565 picture (pitch in pixels),
// of them the columns [firstColumn, endColumn), into the part of rect of a 32-bit XRGB8888 (or
// ARGB8888, opaque) target (pitch in bytes) that shows them. Each channel keeps its bits, repeated
// into the low ones.
void scaleToXrgb8888(const uint16_t* src, int srcPitch, void* dst, int dstPitchBytes, PictureRect rect,
                     int firstRow = 0, int endRow = kGameHeight, int firstColumn = 0, int endColumn = kGameWidth);

}  // namespace sdl
