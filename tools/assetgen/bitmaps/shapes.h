// Signed-distance shapes (negative inside) and their anti-aliased masks.
#pragma once
#include <functional>
#include <vector>

#include "canvas.h"

namespace assetgen::gfx {

struct Vec2 {
  float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }

struct Rect {
  float x0, y0, x1, y1;  // edges; a pixel (x, y) covers [x, x + 1)
};

float sdCircle(float px, float py, float cx, float cy, float r);
float sdRoundRect(float px, float py, const Rect& r, float radius);
float sdSegment(float px, float py, Vec2 a, Vec2 b);  // distance, not signed
float sdPolygon(float px, float py, const std::vector<Vec2>& pts);

// Coverage of a pixel from a distance measured at its centre.
inline float coverage(float d) { return clamp01(0.5f - d); }

// A mask of the given size from a distance function evaluated at pixel centres.
Mask shapeMask(int w, int h, const std::function<float(float, float)>& sd);
// Same, but with ss x ss samples per pixel (for hard-edged compositions).
Mask shapeMaskSupersampled(int w, int h, int ss, const std::function<bool(float, float)>& inside);
// A stroke along a polyline, width w, with round ends.
Mask strokeMask(int w, int h, const std::vector<Vec2>& pts, float width);

}  // namespace assetgen::gfx
