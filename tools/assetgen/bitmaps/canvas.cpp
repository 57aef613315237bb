/*
 * Does the pixel arithmetic behind the artwork: compositing on premultiplied canvases and
 * filtering of coverage masks. The mask functions leave their inputs alone and return new masks,
 * so growing, blurring and subtracting can be chained before the result is painted. Canvas drawing
 * skips positions outside the surface, and masks read there as zero, so shapes may hang over an
 * edge.
 */
#include "canvas.h"

#include <cmath>

#include "dmath.h"

namespace assetgen::gfx {

Color shade(Color base, float k) {
  if (k <= 1) return base * std::max(0.0f, k);
  // Brighten keeping the hue; what no longer fits runs towards white.
  Color c = base * k;
  // Worked through for (0.8, 0.4, 0) and k = 2: the product (1.6, 0.8, 0) is scaled back to (1,
  // 0.5, 0), white becomes 0.18 + 0.27 = 0.45, and the result is (1, 0.725, 0.45).
  float m = std::max(c.r, std::max(c.g, c.b));
  float white = (k - 1) * 0.18f;
  if (m > 1) {
    c = c * (1 / m);
    white += (m - 1) * 0.45f;
  }
  return mix(c, Color{1, 1, 1}, clamp01(white));
}

// Stops must be in ascending order, since the first one at or beyond t ends the search. Values
// outside the range take the nearest end colour, and two stops at the same place make a hard edge.
Color Ramp::operator()(float t) const {
  if (stops.empty()) return {};
  if (t <= stops.front().at) return stops.front().c;
  for (size_t i = 1; i < stops.size(); ++i)
    if (t <= stops[i].at) {
      float span = stops[i].at - stops[i - 1].at;
      float u = span > 0 ? (t - stops[i - 1].at) / span : 0;
      return mix(stops[i - 1].c, stops[i].c, u);
    }
  return stops.back().c;
}

// The parameter hides the method of the same name, so this-> is needed.
Canvas::Canvas(int w, int h, Color fill) : Canvas(w, h) { this->fill(fill); }

void Canvas::fill(Color c) {
  for (auto& p : px_) p = {c.r, c.g, c.b, 1};
}

Color Canvas::colorAt(int x, int y) const {
  const Px& p = at(x, y);
  // A pixel that holds only glow has colour but no alpha; it is returned as stored, which also
  // avoids dividing by zero.
  if (p.a <= 0) return {p.r, p.g, p.b};
  return {p.r / p.a, p.g / p.a, p.b / p.a};
}

void Canvas::blend(int x, int y, Color c, float alpha) {
  if (!inside(x, y) || alpha <= 0) return;
  alpha = std::min(alpha, 1.0f);
  Px& p = at(x, y);
  // Half-opaque red over opaque blue gives (0.5, 0, 0.5) with alpha 0.5 + 0.5 = 1.
  float k = 1 - alpha;
  p.r = c.r * alpha + p.r * k;
  p.g = c.g * alpha + p.g * k;
  p.b = c.b * alpha + p.b * k;
  p.a = alpha + p.a * k;
}

void Canvas::addLight(int x, int y, Color c, float amount) {
  if (!inside(x, y) || amount <= 0) return;
  // Alpha stays as it is, so a later drawOver keeps the backdrop and adds this light to it.
  // Channels may pass 1 here.
  Px& p = at(x, y);
  p.r += c.r * amount;
  p.g += c.g * amount;
  p.b += c.b * amount;
}

void Canvas::drawOver(const Canvas& src, int dx, int dy, float opacity) {
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      int tx = dx + x, ty = dy + y;
      if (!inside(tx, ty)) continue;
      const Px& s = src.at(x, y);
      Px& d = at(tx, ty);
      // Source colours already contain their alpha, so they are scaled by opacity alone;
      // multiplying by sa would darken soft edges.
      float sa = s.a * opacity, k = 1 - sa;
      d.r = s.r * opacity + d.r * k;
      d.g = s.g * opacity + d.g * k;
      d.b = s.b * opacity + d.b * k;
      d.a = sa + d.a * k;
    }
}

Canvas Canvas::over(const Canvas& backdrop) const {
  // The result takes the backdrop's size, and is opaque only where the backdrop is.
  Canvas out = backdrop;
  out.drawOver(*this, 0, 0);
  return out;
}

Canvas Canvas::crop(int x0, int y0, int w, int h) const {
  Canvas out(w, h);
  // Parts of the frame outside this canvas stay transparent.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (inside(x0 + x, y0 + y)) out.at(x, y) = at(x0 + x, y0 + y);
  return out;
}

// Walks the target and turns each pixel back into the source, which leaves no holes as a forward
// mapping could. The box searched is half the source's diagonal plus a margin, enough for any
// angle.
void drawRotated(Canvas& dst, const Canvas& src, float cx, float cy, float angle) {
  float ca = dm::cos(angle), sa = dm::sin(angle);
  float hw = src.width() * 0.5f, hh = src.height() * 0.5f;
  float reach = length(hw, hh) + 2;
  auto get = [&src](int x, int y) { return src.inside(x, y) ? src.at(x, y) : Px{}; };
  for (int y = int(cy - reach); y <= int(cy + reach); ++y)
    for (int x = int(cx - reach); x <= int(cx + reach); ++x) {
      if (!dst.inside(x, y)) continue;
      // The halves address pixel centres: unrotated, a source 4 wide centred at 2 maps target x =
      // 0 to source 0 exactly.
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      float sx = dx * ca + dy * sa + hw - 0.5f, sy = -dx * sa + dy * ca + hh - 0.5f;
      int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      float fx = sx - x0, fy = sy - y0;
      Px a = get(x0, y0), b = get(x0 + 1, y0), c = get(x0, y0 + 1), d = get(x0 + 1, y0 + 1);
      auto lerp = [&](float pa, float pb, float pc, float pd) {
        return (pa * (1 - fx) + pb * fx) * (1 - fy) + (pc * (1 - fx) + pd * fx) * fy;
      };
      Px s{lerp(a.r, b.r, c.r, d.r), lerp(a.g, b.g, c.g, d.g), lerp(a.b, b.b, c.b, d.b), lerp(a.a, b.a, c.a, d.a)};
      // Colour is tested along with alpha so that pure glow is still drawn.
      if (s.a <= 0 && s.r <= 0 && s.g <= 0 && s.b <= 0) continue;
      Px& t = dst.at(x, y);
      float k = 1 - s.a;
      t = {s.r + t.r * k, s.g + t.g * k, s.b + t.b * k, s.a + t.a * k};
    }
}

float Mask::sample(float x, float y) const {
  // Floor instead of a plain cast, which would round -0.5 up to 0 and make the fraction negative.
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - x0, fy = y - y0;
  float a = get(x0, y0), b = get(x0 + 1, y0), c = get(x0, y0 + 1), d = get(x0 + 1, y0 + 1);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

namespace {

// One pass of a running-sum box filter of radius r along rows (step 1) or columns.
void boxPass(const float* in, float* out, int n, int count, int stride, int lineStride, int r) {
  // The divisor is the full window even at the borders, where missing samples count as zero, so
  // shapes fade there.
  float norm = 1.0f / (2 * r + 1);
  for (int line = 0; line < count; ++line) {
    const float* src = in + size_t(line) * lineStride;
    // Input and output must be separate buffers: the sample dropped from the sum is read after its
    // place in the output has been written.
    float* dst = out + size_t(line) * lineStride;
    double sum = 0;
    for (int i = 0; i <= std::min(r, n - 1); ++i) sum += src[size_t(i) * stride];
    for (int i = 0; i < n; ++i) {
      dst[size_t(i) * stride] = float(sum * norm);
      int add = i + r + 1, drop = i - r;
      if (add < n) sum += src[size_t(add) * stride];
      if (drop >= 0) sum -= src[size_t(drop) * stride];
    }
  }
}

}  // namespace

Mask blur(const Mask& m, float sigma) {
  if (sigma <= 0) return m;
  int w = m.width(), h = m.height();
  // Three boxes of width 2r + 1 have a combined variance of ((2r + 1)² - 1) / 4; solving for r at
  // sigma 4 gives 3.53, rounded to 4.
  if (sigma > 3) {
    // Three box passes approximate a Gaussian closely and cost the same at any size.
    int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    Mask a = m, b(w, h);
    for (int k = 0; k < 3; ++k) {
      // Rows go from a to b and columns back to a, so each round ends with the result in a.
      boxPass(a.data().data(), b.data().data(), w, h, 1, w, r);
      boxPass(b.data().data(), a.data().data(), h, w, w, 1, r);
    }
    return a;
  }
  // The kernel stops at three sigma, so sigma 1 needs seven weights; they are divided by their sum
  // to keep flat areas unchanged.
  int r = int(std::ceil(sigma * 3));
  std::vector<float> k(2 * r + 1);
  float sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = dm::exp(-0.5f * i * i / (sigma * sigma));
  for (auto& v : k) v /= sum;
  Mask tmp(w, h), out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float s = 0;
      for (int i = std::max(-r, -x); i <= std::min(r, w - 1 - x); ++i) s += k[i + r] * m.at(x + i, y);
      tmp.at(x, y) = s;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float s = 0;
      for (int i = std::max(-r, -y); i <= std::min(r, h - 1 - y); ++i) s += k[i + r] * tmp.at(x, y + i);
      out.at(x, y) = s;
    }
  return out;
}

Mask dilate(const Mask& m, float radius) {
  int r = int(std::ceil(radius + 0.5f));
  struct Tap {
    int dx, dy;
    float w;
  };
  std::vector<Tap> taps;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      // With radius 1 the centre weighs 1, a direct neighbour 0.5 and a diagonal one about 0.09,
      // which gives the soft rim.
      float w = clamp01(radius + 0.5f - length(float(dx), float(dy)));
      if (w > 0) taps.push_back({dx, dy, w});
    }
  int w = m.width(), h = m.height();
  // Only the span around each row's ink can change: find it first.
  std::vector<int> first(h, w), last(h, -1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (m.at(x, y) > 0) {
        first[y] = std::min(first[y], x);
        last[y] = x;
      }
  Mask out(w, h);
  for (int y = 0; y < h; ++y) {
    // Rows without ink keep w and -1, values that never win the minimum or maximum.
    int x0 = w, x1 = -1;
    for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy) {
      x0 = std::min(x0, first[yy]);
      x1 = std::max(x1, last[yy]);
    }
    for (int x = std::max(0, x0 - r); x <= std::min(w - 1, x1 + r); ++x) {
      float best = 0;
      // The maximum, unlike a sum, cannot lift coverage above the strongest source pixel.
      for (const Tap& t : taps) best = std::max(best, m.get(x + t.dx, y + t.dy) * t.w);
      out.at(x, y) = best;
    }
  }
  return out;
}

// The frame keeps its size, so whatever is pushed over an edge is lost.
Mask shifted(const Mask& m, int dx, int dy) { return placed(m, m.width(), m.height(), dx, dy); }

Mask placed(const Mask& m, int w, int h, int dx, int dy) {
  Mask out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.at(x, y) = m.get(x - dx, y - dy);
  return out;
}

// The result has a's size; where b does not reach, a is kept whole.
Mask minus(const Mask& a, const Mask& b) {
  Mask out(a.width(), a.height());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) out.at(x, y) = a.at(x, y) * (1 - b.get(x, y));
  return out;
}

// The frame is again a's, so with unequal sizes the order of arguments matters: parts of b beyond
// it are dropped.
Mask maxOf(const Mask& a, const Mask& b) {
  Mask out(a.width(), a.height());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) out.at(x, y) = std::max(a.at(x, y), b.get(x, y));
  return out;
}

}  // namespace assetgen::gfx
