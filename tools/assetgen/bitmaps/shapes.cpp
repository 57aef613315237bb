/*
 * Measures how far a point lies from simple shapes and turns those distances into anti-aliased
 * masks. The mask builders take the shape as a callback and sample it at pixel centres, or on a
 * finer grid when there is just an inside test. The stroke mask joins the two parts, feeding
 * segment distances to the distance-based builder.
 */
#include "shapes.h"

#include <cmath>

namespace assetgen::gfx {

float sdCircle(float px, float py, float cx, float cy, float r) { return length(px - cx, py - cy) - r; }

float sdRoundRect(float px, float py, const Rect& r, float radius) {
  float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
  float hx = (r.x1 - r.x0) * 0.5f - radius, hy = (r.y1 - r.y0) * 0.5f - radius;
  float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return length(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// A zero-length segment takes t = 0, which gives the distance to a.
float sdSegment(float px, float py, Vec2 a, Vec2 b) {
  float bx = b.x - a.x, by = b.y - a.y, qx = px - a.x, qy = py - a.y;
  float len2 = bx * bx + by * by;
  float t = len2 > 0 ? clamp01((qx * bx + qy * by) / len2) : 0;
  return length(qx - bx * t, qy - by * t);
}

// The list must not be empty, and neighbouring points must differ because the squared edge length
// is a divisor.
float sdPolygon(float px, float py, const std::vector<Vec2>& v) {
  float d = (px - v[0].x) * (px - v[0].x) + (py - v[0].y) * (py - v[0].y);
  float s = 1;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
    float wx = px - v[i].x, wy = py - v[i].y;
    float t = clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
    float bx = wx - ex * t, by = wy - ey * t;
    d = std::min(d, bx * bx + by * by);
    // The sign flips at each edge crossed, so winding direction does not matter; the half-open y
    // test counts a shared vertex once.
    bool c1 = py >= v[i].y, c2 = py<v[j].y, c3 = ex * wy> ey * wx;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

Mask shapeMask(int w, int h, const std::function<float(float, float)>& sd) {
  Mask m(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.at(x, y) = coverage(sd(x + 0.5f, y + 0.5f));
  return m;
}

Mask shapeMaskSupersampled(int w, int h, int ss, const std::function<bool(float, float)>& inside) {
  Mask m(w, h);
  float step = 1.0f / ss, norm = 1.0f / (ss * ss);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int n = 0;
      for (int j = 0; j < ss; ++j)
        for (int i = 0; i < ss; ++i) n += inside(x + (i + 0.5f) * step, y + (j + 0.5f) * step);
      m.at(x, y) = n * norm;
    }
  return m;
}

Mask strokeMask(int w, int h, const std::vector<Vec2>& pts, float width) {
  return shapeMask(w, h, [&](float px, float py) {
    // With no points the distance stays huge and the mask is empty; a single point gives a round
    // dot.
    float d = 1e9f;
    for (size_t i = 1; i < pts.size(); ++i) d = std::min(d, sdSegment(px, py, pts[i - 1], pts[i]));
    if (pts.size() == 1) d = length(px - pts[0].x, py - pts[0].y);
    return d - width * 0.5f;
  });
}

}  // namespace assetgen::gfx
