// Gems are shaded per sub-sample from a facet model in tile units (a 30-unit
// square): a dark rim, a four-sided bevel lit from the top left, and a table cut
// into four shallow facets with a highlight. The slate of colour 6 is a flat
// stone with cracks and two rivets instead.
#include "gems.h"

#include <cmath>
#include <map>

#include "dmath.h"
#include "noise.h"
#include "shapes.h"
#include "theme.h"

namespace assetgen::art {

using namespace gfx;

namespace {

// A colour with its coverage.
struct Shade {
  Color c;
  float a;
};

// What the facet model says about one point of a gem, before its colour is known.
struct Facet {
  enum Part : uint8_t { Rim, Bevel, Table } part;
  enum Edge : uint8_t { NoEdge, LitEdge, DarkEdge } edge;
  float k;          // brightness of the facet
  float highlight;  // white added by the reflection of the light
};

// Facet at tile position (u, v), 0..30.
Facet facetAt(float u, float v) {
  float top = v, left = u, right = 30 - u, bottom = 30 - v;
  float d = std::min(std::min(top, bottom), std::min(left, right));
  if (d < 1.15f) return {Facet::Rim, Facet::NoEdge, 0.2f, 0};
  const float bevel = 5.5f;
  if (d < bevel) {
    float t = (d - 1.15f) / (bevel - 1.15f);  // 0 outside .. 1 at the table
    float k;
    if (d == top)
      k = 1.5f - 0.2f * t;
    else if (d == left)
      k = 1.2f - 0.1f * t;
    else if (d == right)
      k = 0.66f + 0.05f * t;
    else
      k = 0.45f + 0.06f * t;
    // A bright glint line on the outer top-left edge of the bevel.
    if ((d == top || d == left) && t < 0.22f) k += 0.3f;
    return {Facet::Bevel, Facet::NoEdge, k, 0};
  }
  // Table: four shallow facets meeting at the centre, lit from within on the
  // side away from the light, as a cut stone refracts it.
  float x = u - 15, y = v - 15;
  float k;
  if (-y >= std::fabs(x))
    k = 1.04f;  // top facet
  else if (-x >= std::fabs(y))
    k = 0.98f;  // left
  else if (x >= std::fabs(y))
    k = 0.92f;  // right
  else
    k = 0.9f;  // bottom
  float r2 = (u - 18.5f) * (u - 18.5f) + (v - 19.5f) * (v - 19.5f);
  float fire = dm::exp(-r2 / 55.0f);
  // Thin lit edge where the table meets the top and left bevels, dark on the others.
  Facet::Edge edge = d - bevel >= 0.9f ? Facet::NoEdge : (top == d || left == d) ? Facet::LitEdge : Facet::DarkEdge;
  // The reflection: an oblique ellipse in the upper left of the table and a hot dot.
  float hx = u - 11.2f, hy = v - 10.5f;
  float a = (hx + hy) * 0.7071f, b = (hx - hy) * 0.7071f;
  float spot = dm::exp(-((a * a) / 9.0f + (b * b) / 3.2f) * 1.6f);
  float dot = dm::exp(-((u - 9.6f) * (u - 9.6f) + (v - 9.2f) * (v - 9.2f)) / 1.3f);
  return {Facet::Table, edge, k * (0.78f + 0.55f * fire), 0.55f * spot + 0.8f * dot};
}

Color facetColor(Color base, const Facet& f) {
  Color c = f.part == Facet::Rim ? base * f.k : shade(base, f.k);
  if (f.edge == Facet::LitEdge) c = shade(c, 1.3f);
  if (f.edge == Facet::DarkEdge) c = c * 0.72f;
  return mix(c, Color{1, 1, 1}, clamp01(f.highlight) * 0.85f);
}

Color slateFacet(float u, float v) {
  Color base = kGemBase[6];
  float top = v, left = u, right = 30 - u, bottom = 30 - v;
  float d = std::min(std::min(top, bottom), std::min(left, right));
  float grain = fbm(u * 0.35f, v * 0.35f, 4, 77) - 0.5f;
  float fine = hash01(int(u * 2), int(v * 2), 91) - 0.5f;
  Color stone = base * (0.92f + 0.45f * grain + 0.08f * fine);
  stone = mix(stone, Color{0.33f, 0.33f, 0.36f}, 0.25f);
  if (d < 1.15f) return base * 0.22f;
  if (d < 3.5f) {
    float k = d == top ? 1.28f : d == left ? 1.12f : d == right ? 0.7f : 0.55f;
    return stone * k;
  }
  return stone;
}

// Crack polylines of the slate, in tile units.
const std::vector<std::vector<Vec2>> kCracks = {
    {{4.5f, 13.f}, {9.f, 14.5f}, {12.f, 12.5f}, {15.5f, 16.f}, {19.f, 15.f}, {22.f, 19.f}, {26.f, 20.5f}},
    {{15.5f, 16.f}, {14.5f, 20.f}, {16.f, 24.f}},
    {{19.f, 15.f}, {21.f, 10.5f}, {20.f, 6.f}},
};

float crackDistance(float u, float v) {
  float d = 1e9f;
  for (const auto& line : kCracks)
    for (size_t i = 1; i < line.size(); ++i) d = std::min(d, sdSegment(u, v, line[i - 1], line[i]));
  return d;
}

// A rivet head: metal colour and coverage.
Shade rivet(float u, float v, float cx, float cy) {
  float dx = u - cx, dy = v - cy, r = gfx::length(dx, dy);
  const float R = 2.3f;
  if (r > R + 0.6f) return {{}, 0};
  float a = clamp01((R + 0.5f - r) / 1.0f);
  float lit = clamp01(0.5f - (dx + dy) / (2.2f * R));
  Color c = mix(Color{0.18f, 0.19f, 0.22f}, Color{0.82f, 0.84f, 0.9f}, lit * lit);
  if (r > R - 0.6f) c = c * 0.55f;  // its rim
  return {c, a};
}

// The slate at (u, v): stone, cracks and the two rivets.
Color slateSample(float u, float v) {
  Color c = slateFacet(u, v);
  float cd = crackDistance(u, v);
  if (cd < 0.9f)
    c = mix(c * 0.25f, c, cd / 0.9f);
  else if (cd < 1.6f)
    c = shade(c, 1.0f + 0.18f * (1.6f - cd));  // lit crack lip
  for (auto [cx, cy] : {std::pair{7.0f, 7.0f}, std::pair{23.0f, 23.0f}}) {
    Shade r = rivet(u, v, cx, cy);
    if (r.a > 0) c = mix(c, r.c, r.a);
  }
  return c;
}

// Light added by the sparkle flare at (u, v) for strength t (0..1).
float flareLight(float u, float v, float t) {
  const float cx = 10.5f, cy = 10.0f;
  float x = u - cx, y = v - cy;
  float r = gfx::length(x, y);
  float core = 0.4f + 2.6f * t;
  float light = dm::exp(-(r * r) / (core * core)) * (0.9f + 0.6f * t);
  float len = 1.5f + 17.0f * t, width = 0.45f + 0.55f * t;
  auto ray = [&](float along, float across, float l, float w) {
    along = std::fabs(along);
    if (along > l) return 0.0f;
    float f = 1 - along / l;
    return f * f * dm::exp(-(across * across) / (w * w));
  };
  light += 1.1f * (ray(x, y, len, width) + ray(y, x, len, width));
  float dx = (x + y) * 0.7071f, dy = (x - y) * 0.7071f;
  light += 0.55f * t * (ray(dx, dy, len * 0.45f, width * 0.8f) + ray(dy, dx, len * 0.45f, width * 0.8f));
  return light;
}

}  // namespace

namespace {

// The facet model sampled for one tile size: ss x ss sub-samples per pixel,
// with whether each lies inside the rounded tile. Gems of every colour share it.
struct GemStencil {
  int ss = 4;
  std::vector<uint8_t> inside;
  std::vector<Facet> facets;
};

const GemStencil& stencilFor(int size) {
  static std::map<int, GemStencil> cache;  // filled in a fixed order, read only after
  auto it = cache.find(size);
  if (it != cache.end()) return it->second;
  GemStencil st;
  st.ss = size >= 60 ? 2 : 4;
  float scale = 30.0f / size;
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px)
      for (int j = 0; j < st.ss; ++j)
        for (int i = 0; i < st.ss; ++i) {
          float u = (px + (i + 0.5f) / st.ss) * scale, v = (py + (j + 0.5f) / st.ss) * scale;
          // Rounded corners: the tile is a square with 2.4-unit corner radius.
          bool in = sdRoundRect(u, v, {0, 0, 30, 30}, 2.4f) <= 0;
          st.inside.push_back(in);
          st.facets.push_back(in ? facetAt(u, v) : Facet{});
        }
  return cache.emplace(size, std::move(st)).first->second;
}

}  // namespace

void paintGem(Canvas& c, int ox, int oy, int size, int colour, float flare) {
  const GemStencil& st = stencilFor(size);
  const int ss = st.ss;
  float scale = 30.0f / size;
  Color base = kGemBase[colour];
  Color tint = colour == 6 ? Color{0.85f, 0.9f, 1.0f} : mix(base, Color{1, 1, 1}, 0.55f);
  size_t sample = 0;
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      float a = 0, light = 0;
      Color sum{};
      for (int j = 0; j < ss; ++j)
        for (int i = 0; i < ss; ++i, ++sample) {
          if (!st.inside[sample]) continue;
          float u = (px + (i + 0.5f) / ss) * scale, v = (py + (j + 0.5f) / ss) * scale;
          sum = sum + (colour == 6 ? slateSample(u, v) : facetColor(base, st.facets[sample]));
          a += 1;
          if (flare >= 0 && (i & 1) == 0 && (j & 1) == 0) light += 4 * flareLight(u, v, flare);
        }
      if (a <= 0) continue;
      Color col = sum * (1 / a);
      if (flare >= 0) {
        col = shade(col, 1.0f + 0.22f * flare);
        float l = light / a;
        col = col + mix(tint, Color{1, 1, 1}, clamp01(l - 0.6f)) * l;
      }
      c.blend(ox + px, oy + py, {clamp01(col.r), clamp01(col.g), clamp01(col.b)}, a / float(ss * ss));
    }
}

Canvas blocksArt() {
  Canvas c(210, 30);
  for (int k = 0; k < 7; ++k) paintGem(c, 30 * k, 0, 30, k);
  return c;
}

Canvas blendArt() {
  Canvas c(180, 210);
  for (int k = 0; k < 7; ++k)
    for (int f = 0; f < 6; ++f) paintGem(c, 30 * f, 30 * k, 30, k, f / 5.0f);
  return c;
}

Canvas ballsArt() {
  Canvas c(63, 180);
  const float pi = 3.14159265358979f;
  const int ss = 6;
  for (int k = 0; k < 7; ++k) {
    Color base = k == 6 ? Color{0.55f, 0.64f, 0.86f} : kGemBase[k];
    Color light = mix(base, Color{1, 1, 1}, 0.55f);
    for (int f = 0; f < 20; ++f) {
      float phase = f / 20.0f;
      float angle = phase * pi * 0.5f;  // a quarter turn per cycle: the star looks the same again
      float pulse = 0.5f + 0.5f * dm::cos(phase * 2 * pi * 2);
      float starLen = 3.0f + 1.5f * pulse;
      const float ca = dm::cos(angle), sa = dm::sin(angle);
      for (int py = 0; py < 9; ++py)
        for (int px = 0; px < 9; ++px) {
          float cover = 0, glow = 0, star = 0;
          Color body{};
          for (int j = 0; j < ss; ++j)
            for (int i = 0; i < ss; ++i) {
              float x = px + (i + 0.5f) / ss - 4.5f, y = py + (j + 0.5f) / ss - 4.5f;
              float r = gfx::length(x, y);
              float o = clamp01((3.0f - r) * 2.0f);
              float lit = clamp01(0.6f - (x + y) * 0.2f);
              Color s = mix(base * 0.8f, light, lit * lit);
              float hx = x + 0.8f, hy = y + 0.8f;
              s = mix(s, Color{1, 1, 1}, dm::exp(-(hx * hx + hy * hy) / 0.9f) * 0.85f);
              body = body + s * o;
              cover += o;
              glow += dm::exp(-(r - 2.6f) * (r - 2.6f) / 1.0f) * (r > 2.6f ? 1.0f : 0.0f);
              float u = x * ca + y * sa, v = -x * sa + y * ca;
              auto ray = [](float along, float across, float len) {
                along = std::fabs(along);
                if (along > len) return 0.0f;
                float t = 1 - along / len;
                return t * dm::exp(-across * across / 0.1f);
              };
              star += ray(u, v, starLen) + ray(v, u, starLen);
            }
          float n = float(ss * ss);
          float a = cover / n, g = glow / n * 0.55f, st = star / n * (0.55f + 0.45f * pulse);
          Color col = cover > 0 ? body * (1.0f / cover) : base;
          // Body, then its halo, then the white star as light over both.
          Color starCol = mix(light, Color{1, 1, 1}, 0.6f);
          float alpha = clamp01(a + (1 - a) * clamp01(g + st));
          if (alpha <= 0) continue;
          Color out = col * a + light * ((1 - a) * g) + starCol * st;
          out = out * (1.0f / alpha);
          c.blend(9 * k + px, 9 * f + py, {clamp01(out.r), clamp01(out.g), clamp01(out.b)}, alpha);
        }
    }
  }
  return c;
}

}  // namespace assetgen::art
