// Float drawing surfaces for the artwork: colours, premultiplied RGBA canvases and
// coverage masks. Everything the picture families draw goes through these.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace assetgen::gfx {

// A straight (not premultiplied) colour, channels 0..1.
struct Color {
  float r = 0, g = 0, b = 0;
};

constexpr Color rgb8(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }
constexpr Color hex(uint32_t v) { return rgb8((v >> 16) & 255, (v >> 8) & 255, v & 255); }
inline Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Color operator-(Color a, Color b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Color operator*(Color a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Color mix(Color a, Color b, float t) { return a + (b - a) * t; }
inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float smoothstep(float e0, float e1, float x) {
  float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// Euclidean length; no overflow guard needed at picture scales.
inline float length(float x, float y) { return std::sqrt(x * x + y * y); }
inline float luminance(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }
// Shade a base colour: k below 1 darkens, above 1 runs towards white.
Color shade(Color base, float k);

// A colour ramp through evenly spaced or explicitly placed stops.
struct Ramp {
  struct Stop {
    float at;
    Color c;
  };
  std::vector<Stop> stops;
  Color operator()(float t) const;
};

// Premultiplied RGBA pixel.
struct Px {
  float r = 0, g = 0, b = 0, a = 0;
};

class Canvas {
 public:
  Canvas() = default;
  Canvas(int w, int h) : w_(w), h_(h), px_(size_t(w) * h) {}
  Canvas(int w, int h, Color fill);

  int width() const { return w_; }
  int height() const { return h_; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  Px& at(int x, int y) { return px_[size_t(y) * w_ + x]; }
  const Px& at(int x, int y) const { return px_[size_t(y) * w_ + x]; }
  Color colorAt(int x, int y) const;  // un-premultiplied, black where transparent

  // Paints colour c with the given opacity over the pixel ("over" operator).
  void blend(int x, int y, Color c, float alpha);
  // Adds light: brightens what is there and, over transparency, becomes glow.
  void addLight(int x, int y, Color c, float amount);
  // Composites another canvas over this one with its top-left at (dx, dy).
  void drawOver(const Canvas& src, int dx, int dy, float opacity = 1.0f);
  // Puts this canvas under an opaque backdrop: the result is fully opaque.
  Canvas over(const Canvas& backdrop) const;
  Canvas crop(int x, int y, int w, int h) const;
  void fill(Color c);

 private:
  int w_ = 0, h_ = 0;
  std::vector<Px> px_;
};

// A coverage mask, values 0..1; reading outside gives 0.
class Mask {
 public:
  Mask() = default;
  Mask(int w, int h) : w_(w), h_(h), v_(size_t(w) * h, 0.0f) {}
  int width() const { return w_; }
  int height() const { return h_; }
  float& at(int x, int y) { return v_[size_t(y) * w_ + x]; }
  float at(int x, int y) const { return v_[size_t(y) * w_ + x]; }
  float get(int x, int y) const { return (x < 0 || y < 0 || x >= w_ || y >= h_) ? 0.0f : at(x, y); }
  // Bilinear sample at a fractional position.
  float sample(float x, float y) const;
  std::vector<float>& data() { return v_; }
  const std::vector<float>& data() const { return v_; }

 private:
  int w_ = 0, h_ = 0;
  std::vector<float> v_;
};

// Composites src over dst turned by angle (radians, clockwise on screen) about
// its centre, which lands at (cx, cy); bilinear sampling.
void drawRotated(Canvas& dst, const Canvas& src, float cx, float cy, float angle);

Mask blur(const Mask& m, float sigma);
// Grows the shape by radius pixels (a soft-edged disc as structuring element).
Mask dilate(const Mask& m, float radius);
Mask shifted(const Mask& m, int dx, int dy);
// Pixel-wise a * (1 - b): the part of a not covered by b.
Mask minus(const Mask& a, const Mask& b);
Mask maxOf(const Mask& a, const Mask& b);
// Places a mask into a bigger (or smaller) frame with its origin at (dx, dy).
Mask placed(const Mask& m, int w, int h, int dx, int dy);

// Paints colour (per pixel via fn(x, y)) through a mask placed at (ox, oy).
template <class ColorFn>
void paintMask(Canvas& c, const Mask& m, int ox, int oy, ColorFn fn, float opacity = 1.0f) {
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      float a = m.at(x, y) * opacity;
      int cx = ox + x, cy = oy + y;
      if (a <= 0 || !c.inside(cx, cy)) continue;
      c.blend(cx, cy, fn(cx, cy), a);
    }
}
inline void paintMask(Canvas& c, const Mask& m, int ox, int oy, Color col, float opacity = 1.0f) {
  paintMask(
      c, m, ox, oy, [col](int, int) { return col; }, opacity);
}
template <class ColorFn>
void lightMask(Canvas& c, const Mask& m, int ox, int oy, ColorFn fn, float amount = 1.0f) {
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      float a = m.at(x, y) * amount;
      int cx = ox + x, cy = oy + y;
      if (a <= 0 || !c.inside(cx, cy)) continue;
      c.addLight(cx, cy, fn(cx, cy), a);
    }
}

}  // namespace assetgen::gfx
