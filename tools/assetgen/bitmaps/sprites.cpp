/*
 * Paints the small sprites procedurally into canvases, with animation frames laid side by side in
 * horizontal strips. The shaped sprites test several sub-samples per pixel, sum the colour of the
 * covered ones, and blend the average with the covered share as opacity. The digits start from
 * rendered font masks instead, and the two bars are computed one pixel at a time. The gauge
 * pictures start from a copy of their backdrop, add a glow, then the picture and last the caption.
 * The bomb painter serves both the animation strip and the smaller gauge picture.
 */
#include "sprites.h"

#include <cmath>

#include "dmath.h"
#include "gems.h"
#include "lettering.h"
#include "noise.h"
#include "shapes.h"
#include "theme.h"

namespace assetgen::art {

using namespace gfx;

namespace {

const float kPi = 3.14159265358979f;

// Cubic Bezier curve: the four weights sum to 1, so t = 0 gives a and t = 1 gives d.
Vec2 bezier(Vec2 a, Vec2 b, Vec2 c, Vec2 d, float t) {
  float u = 1 - t;
  return a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t);
}

// The fuse centre line in the 60 x 90 frame, from the collar (t = 0) to the tip (t = 1).
Vec2 fuseAt(float t) { return bezier({30, 30}, {29, 19}, {42, 20}, {43, 8}, t); }

}  // namespace

// Samples are mapped back to the unscaled 60 x 90 frame, so the shape constants below hold at any
// scale. Body, collar and fuse overwrite one another in that order, while the spark's light is
// summed apart and laid on top.
void paintBomb(Canvas& c, float ox, float oy, float scale, int frame) {
  float heat = 0.45f * smoothstep(7.0f, 14.0f, float(frame));  // reddens a little towards the end
  // Frame 14 gives 14 / 15 * 0.9 = 0.84, so a stub of the fuse remains in the last frame.
  float burnt = frame / 15.0f * 0.9f;                          // share of the fuse gone
  float fuseEnd = 1 - burnt;
  // The origin is rounded down and the size gets one extra pixel, so a box at a fractional
  // position is still covered to its far edge.
  int x0 = int(std::floor(ox)), y0 = int(std::floor(oy));
  int w = int(std::ceil(60 * scale)) + 1, h = int(std::ceil(90 * scale)) + 1;
  const int ss = 3;
  // Fuse samples, for distance tests.
  std::vector<Vec2> fuse;
  // The 25 points are spread over what is left of the fuse, so the last one is the burning end,
  // where the spark sits.
  for (int i = 0; i <= 24; ++i) fuse.push_back(fuseAt(fuseEnd * i / 24.0f));
  Vec2 spark = fuse.back();
  // Seeding from the frame number makes the streaks differ between frames yet come out the same on
  // each run.
  Prng rng(1000 + uint64_t(frame));
  struct Streak {
    Vec2 a, b;
    float k;
  };
  std::vector<Streak> streaks;
  for (int i = 0; i < 9; ++i) {
    // The order of these draws is part of the result: swapping them or adding one in between
    // changes the streaks.
    float ang = rng.range(0, 2 * kPi), len = rng.range(2.5f, 7.5f), start = rng.range(0.8f, 2.0f);
    Vec2 dir{dm::cos(ang), dm::sin(ang)};
    streaks.push_back({spark + dir * start, spark + dir * (start + len), rng.range(0.5f, 1.0f)});
  }

  const float R = 28.0f;
  const Vec2 centre{30, 61.5f};
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      Color acc{};
      float cover = 0, light = 0;
      Color lightCol{};
      for (int j = 0; j < ss; ++j)
        for (int i = 0; i < ss; ++i) {
          // Undoes offset and scale. With ox = 18, scale 0.7, px = 10 and the middle sample, sx =
          // 10.5 / 0.7 = 15.
          float sx = (x0 + px + (i + 0.5f) / ss - ox) / scale, sy = (y0 + py + (j + 0.5f) / ss - oy) / scale;
          Color col{};
          float a = 0;
          // Body: a lit sphere, dark steel reddening as the fuse burns down.
          float dx = (sx - centre.x) / R, dy = (sy - centre.y) / R, r2 = dx * dx + dy * dy;
          if (r2 < 1) {
            // The r2 < 1 test keeps the root real; nz is the part of the sphere's normal that
            // faces the viewer, 1 at the centre and near 0 at the rim.
            float nz = std::sqrt(1 - r2);
            float diffuse = std::max(0.0f, -0.5f * dx - 0.62f * dy + 0.6f * nz);
            Color dark = mix(hex(0x0d0f16), hex(0x2a0806), heat), lit = mix(hex(0x4b5266), hex(0x8a3024), heat);
            // Squaring the diffuse term pushes the middle tones towards dark, which makes the body
            // look like polished metal.
            col = mix(dark, lit, diffuse * diffuse);
            // Highlight: reflection of the light.
            float rx = -0.45f - dx, ry = -0.5f - dy;
            // A tight, strong spot and, on the next line, a wide, faint halo share one centre at
            // the upper left of the body.
            col = mix(col, Color{0.95f, 0.96f, 1.0f}, dm::exp(-(rx * rx + ry * ry) / 0.018f) * 0.9f);
            col = mix(col, Color{0.7f, 0.75f, 0.9f}, dm::exp(-(rx * rx + ry * ry) / 0.08f) * 0.18f);
            // Blue rim from the glass below, and a red glow of the heat.
            float rim = dm::pow(1 - nz, 3.0f) * clamp01(0.3f + dx * 0.6f + dy * 0.7f);
            // These terms are added and may push a channel above 1; the clamp comes later, when
            // the averaged pixel is blended.
            col = col + hex(0x2f6cd8) * (rim * 0.6f) + hex(0xff3010) * (heat * 0.22f * (1 - nz * 0.5f));
            a = 1;
          }
          // Collar: a brass ring on top of the body.
          float collar = sdRoundRect(sx, sy, {23.5f, 28.5f, 36.5f, 37.5f}, 2.0f);
          if (collar < 0) {
            // Runs from 1 at the left edge (x = 23.5) to 0 at the right edge (x = 36.5), so the
            // brass is brightest on the left.
            float f = clamp01((36.5f - sx) / 13.0f);
            col = mix(kGoldDark, kGoldLight, f * f) * (sy < 31 ? 1.1f : 0.85f);
            if (collar > -0.9f) col = col * 0.55f;
            a = 1;
          }
          // Fuse: twisted cord.
          if (sy < 31 && sx > 24 && sx < 50 && sy > 0) {
            // The rough box above spares most samples the segment search. The number of the
            // nearest segment is kept to drive the twist pattern along the cord.
            float best = 1e9f, along = 0;
            for (size_t k = 1; k < fuse.size(); ++k) {
              float d = sdSegment(sx, sy, fuse[k - 1], fuse[k]);
              if (d < best) {
                best = d;
                along = float(k);
              }
            }
            if (best < 1.7f && sy < 31) {
              float twist = 0.5f + 0.5f * dm::sin(along * 2.3f + (sx + sy) * 0.9f);
              col = mix(hex(0x6b4a26), hex(0xc89a5c), twist);
              // Full brightness on the centre line, falling to 0.7 at the cord's edge, makes it
              // look round.
              col = col * (0.7f + 0.3f * clamp01(1 - best / 1.7f));
              // The burning end glows.
              float toEnd = gfx::length(sx - spark.x, sy - spark.y);
              if (toEnd < 3.0f) col = mix(hex(0xff7a20), col, toEnd / 3.0f);
              a = 1;
            }
          }
          // Here a is 0 or 1, so uncovered samples add neither colour nor coverage.
          acc = acc + col * a;
          cover += a;
          // The spark: light over everything.
          float ds = gfx::length(sx - spark.x, sy - spark.y);
          float flick = 0.85f + 0.15f * dm::sin(frame * 2.1f);
          float l = 0;
          // The longest streak ends 2 + 7.5 = 9.5 units out and its light is cut 2 units further,
          // so a radius of 12 clips nothing visible.
          if (ds < 12) {
            l = dm::exp(-ds * ds / 2.2f) * 1.4f + dm::exp(-ds * ds / 18.0f) * 0.55f * flick;
            for (const Streak& s : streaks) {
              float d = sdSegment(sx, sy, s.a, s.b);
              if (d < 2) l += s.k * 0.9f * dm::exp(-d * d / 0.25f);
            }
          }
          light += l;
          // The colour is weighted by its own light, so that dividing by the total light below
          // gives a proper average. It is orange up to l = 0.4 and reaches pale yellow at 1.4.
          lightCol = lightCol + mix(hex(0xff8a1c), hex(0xfff6c8), clamp01(l - 0.4f)) * l;
        }
      float n = float(ss * ss);
      float a = cover / n, l = light / n;
      // Dividing by the covered samples rather than all nine keeps edge colours from darkening;
      // with 3 of 9 covered, the opacity is a third and the colour is the mean of those three.
      Color col = cover > 0 ? acc * (1.0f / cover) : Color{};
      Color lc = light > 0 ? lightCol * (1.0f / light) : Color{};
      int cx = x0 + px, cy = y0 + py;
      // At scale 1 the loop spans 61 x 91 pixels, one more each way than a 60 x 90 frame, so the
      // surplus must be dropped.
      if (!c.inside(cx, cy)) continue;
      if (a > 0) c.blend(cx, cy, {clamp01(col.r), clamp01(col.g), clamp01(col.b)}, a);
      if (l > 0.01f) {
        // The spark is opaque where it is bright, so it keeps its glow over the well.
        c.blend(cx, cy, lc * 0.5f, clamp01(l * 0.6f));
        c.addLight(cx, cy, lc, clamp01(l) * 0.9f);
      }
    }
}

// A separate canvas for each frame crops it to its own cell; frame 14 then lands at x = 840.
Canvas bombArt() {
  Canvas c(900, 90);
  for (int f = 0; f < 15; ++f) {
    Canvas frame(60, 90);
    paintBomb(frame, 0, 0, 1, f);
    c.drawOver(frame, 60 * f, 0);
  }
  return c;
}

Canvas cursorArt() {
  const std::vector<Vec2> arrow = {{0.1f, 0.1f},   {0.1f, 27.5f},  {6.8f, 21.4f}, {11.6f, 31.8f},
                                   {16.4f, 29.7f}, {11.8f, 19.6f}, {20.6f, 19.6f}};
  Canvas c(440, 40);
  const int ss = 4;
  for (int f = 0; f < 11; ++f) {
    // Position of the glint measured along the arrow: it runs from -4, just before the tip, to 34
    // in frame 10, just past the tail at about 33.5, so the sweep starts and ends off the shape.
    float glint = -4 + f * 3.8f;
    for (int py = 0; py < 40; ++py)
      for (int px = 0; px < 40; ++px) {
        Color acc{};
        float cover = 0, shadow = 0;
        for (int j = 0; j < ss; ++j)
          for (int i = 0; i < ss; ++i) {
            float x = px + (i + 0.5f) / ss, y = py + (j + 0.5f) / ss;
            float d = sdPolygon(x, y, arrow);
            // The shadow is the same arrow moved 1.8 pixels right and down and grown by 0.6. It
            // must be counted before the skip below, since it shows where the arrow itself does
            // not cover.
            float ds = sdPolygon(x - 1.8f, y - 1.8f, arrow);
            if (ds < 0.6f) shadow += 1;
            if (d > 0) continue;
            Color col;
            if (d > -1.2f) {
              col = hex(0x1e1204);  // outline
            } else {
              // Gold, lit from the top left along the edges, darker towards the tail.
              float e = 0.003f;
              float gx = sdPolygon(x + e, y, arrow) - sdPolygon(x - e, y, arrow);
              float gy = sdPolygon(x, y + e, arrow) - sdPolygon(x, y - e, arrow);
              float gl = gfx::length(gx, gy);
              float facing = gl > 0 ? -(gx * -0.6f + gy * -0.8f) / gl : 0;
              // Strength of the edge shading: 1 where the outline ends, and about 0.37 once 1.6
              // pixels further in.
              float edge = dm::exp((d + 1.2f) / 1.6f);
              float along = (x * 0.45f + y * 0.89f) / 30.0f;
              Color g = mix(hex(0xffe9a0), kGoldDark, clamp01(along * 0.9f));
              g = shade(g, 1.0f + 0.5f * facing * edge);
              float band = (x * 0.45f + y * 0.89f) - glint;
              g = mix(g, Color{1, 1, 0.95f}, dm::exp(-band * band / 3.0f) * 0.85f);
              col = g;
            }
            acc = acc + col;
            cover += 1;
          }
        float n = float(ss * ss);
        float a = cover / n, sh = shadow / n;
        int cx = 40 * f + px;
        // Scaling by 1 - a confines the shadow to the part of the pixel the arrow leaves open, so
        // its edge is not darkened twice.
        c.blend(cx, py, Color{0, 0, 0.02f}, sh * 0.55f * (1 - a));
        if (a > 0) c.blend(cx, py, acc * (1.0f / cover), a);
      }
  }
  return c;
}

Canvas digitsArt(const Font& font) {
  const char* glyphs = "0123456789:";
  // Tried downwards in half steps. The margins of 3 and 4 leave at most 15 x 24 for the bare
  // glyph, and 12 is the floor, used without a test.
  float size = 32;
  // The largest size at which every glyph with its outline fits 18 x 28.
  for (; size > 12; size -= 0.5f) {
    bool fits = true;
    for (int g = 0; g < 11 && fits; ++g) {
      TextMask t = font.render(std::string(1, glyphs[g]), size);
      fits = t.mask.width() + 3 <= 18 && t.mask.height() + 4 <= 28;
    }
    if (fits) break;
  }
  Canvas c(198, 56);
  LetterStyle face = goldStyle(size);
  face.outlineWidth = 1.2f;
  // The face gets no shadow of its own because the shadows form the separate lower row.
  face.shadowStrength = 0;
  face.bevel = 1.0f;
  face.bevelSoftness = 1.0f;
  float cap = font.capHeight(size);
  float digitHeight = font.render("0", size).mask.height();
  // Centres the height of the zero in the 28-pixel row: a zero 20 high gives 14 + 10 = 24. All the
  // glyphs share this baseline.
  int baseline = int(std::lround(14 + digitHeight / 2));
  for (int g = 0; g < 11; ++g) {
    TextMask t = font.render(std::string(1, glyphs[g]), size);
    // Centres the glyph in its cell: glyph 2 with a width of 12 starts at 36 + 3 = 39.
    int x = 18 * g + (18 - t.mask.width()) / 2;
    paintText(c, t, std::max(cap, digitHeight), x, baseline, face);
    // The shadow glyph: the outlined shape, soft and dark.
    Mask m = placed(t.mask, 18, 28, x - 18 * g, baseline - int(std::lround(t.baseline)));
    // The widening equals the face's outline width, so the shadow matches the outlined digit.
    // Working in a mask of one cell keeps the blur out of the neighbouring digits.
    Mask s = blur(dilate(m, 1.2f), 0.8f);
    for (int y = 0; y < 28; ++y)
      for (int xx = 0; xx < 18; ++xx)
        c.blend(18 * g + xx, 28 + y, Color{0.0f, 0.0f, 0.02f}, clamp01(s.at(xx, y) * 1.1f) * 0.85f);
  }
  return c;
}

Canvas buttonArt(ButtonSymbol sym, const Canvas& backdrop) {
  Canvas c(26, 52);
  // The backdrop goes under both states first, so the soft rounded corners blend with what the
  // button stands on.
  c.drawOver(backdrop, 0, 0);
  c.drawOver(backdrop, 0, 26);
  const Vec2 light{-0.6f, -0.8f};
  for (int state = 0; state < 2; ++state) {
    bool hi = state == 1;
    int oy = 26 * state;
    const int ss = 4;
    for (int py = 0; py < 26; ++py)
      for (int px = 0; px < 26; ++px) {
        Color acc{};
        float cover = 0;
        for (int j = 0; j < ss; ++j)
          for (int i = 0; i < ss; ++i) {
            float x = px + (i + 0.5f) / ss, y = py + (j + 0.5f) / ss;
            float d = sdRoundRect(x, y, {0.5f, 0.5f, 25.5f, 25.5f}, 5);
            if (d > 0) continue;
            Color col;
            if (d > -1.4f) {  // gold rim
              float e = 0.01f;
              // The difference of distances on either side of the sample gives the outward
              // direction of the rim; its match with the light direction then picks lighter or
              // darker gold.
              float gx = sdRoundRect(x + e, y, {0.5f, 0.5f, 25.5f, 25.5f}, 5) -
                         sdRoundRect(x - e, y, {0.5f, 0.5f, 25.5f, 25.5f}, 5);
              float gy = sdRoundRect(x, y + e, {0.5f, 0.5f, 25.5f, 25.5f}, 5) -
                         sdRoundRect(x, y - e, {0.5f, 0.5f, 25.5f, 25.5f}, 5);
              float gl = gfx::length(gx, gy);
              float f = gl > 0 ? (gx * light.x + gy * light.y) / gl : 0;
              col = f >= 0 ? mix(kGold, kGoldLight, f) : mix(kGold, kGoldDark, -f);
              if (hi) col = shade(col, 1.15f);
            } else {
              // Domed metal face.
              float u = (x - 13) / 12.0f, v = (y - 13) / 12.0f;
              // Gives 0.55 at the centre, rising towards the top left and falling towards the
              // bottom right.
              float lit = clamp01(0.55f - 0.45f * (u * 0.6f + v * 0.8f));
              col = hi ? mix(hex(0x1c3850), hex(0x5f8fb0), lit) : mix(hex(0x141826), hex(0x3c4560), lit);
              // Darkens the face beside the rim, from 0.75 at d = -1.4 back to full at d = -3, so
              // it looks sunken.
              if (d > -3.0f) col = col * (0.75f + 0.25f * clamp01(-(d + 1.4f) / 1.6f));
              if (hi) col = col + hex(0x40c8ff) * (0.25f * dm::exp(-(u * u + v * v) * 1.5f));
              // The symbol.
              float sd;
              // Turning the direction reverses the point order, which the polygon distance
              // tolerates. For example, cx = 13.3 pointing right has its base at x = 9.1 and its
              // tip at 18.1.
              auto tri = [&](float cx, float dir) {  // a triangle pointing left (-1) or right (+1)
                std::vector<Vec2> t = {{cx - 4.2f * dir, 8.0f}, {cx + 4.8f * dir, 13.0f}, {cx - 4.2f * dir, 18.0f}};
                return sdPolygon(x, y, t);
              };
              switch (sym) {
                case ButtonSymbol::Previous:
                  // The smallest of several distances is the distance of the joined shape, so two
                  // triangles and a bar act as one symbol.
                  sd = std::min(std::min(tri(11.6f, -1), tri(17.6f, -1)),
                                sdRoundRect(x, y, {6.0f, 8.0f, 8.0f, 18.0f}, 0.3f));
                  break;
                case ButtonSymbol::Next:
                  sd = std::min(std::min(tri(8.4f, 1), tri(14.4f, 1)),
                                sdRoundRect(x, y, {18.0f, 8.0f, 20.0f, 18.0f}, 0.3f));
                  break;
                case ButtonSymbol::Stop: sd = sdRoundRect(x, y, {8.5f, 8.5f, 17.5f, 17.5f}, 1.0f); break;
                // Subtracting 0.4 grows the triangle by that much and rounds its corners.
                default: sd = tri(13.3f, 1) - 0.4f; break;
              }
              // The dark edge lies mostly outside the symbol, and the gold fill starts where it
              // ends.
              if (sd < 0.9f && sd > -0.2f) col = mix(col, hex(0x100a02), 0.8f);  // engraved edge
              if (sd < -0.2f) {
                float f = clamp01((y - 8) / 10.0f);
                col = hi ? mix(hex(0xfffbe0), hex(0xf0c860), f) : mix(kGoldLight, kGoldDark, f);
              }
            }
            acc = acc + col;
            cover += 1;
          }
        if (cover > 0) c.blend(px, oy + py, acc * (1.0f / cover), cover / (ss * ss));
      }
  }
  return c;
}

Canvas statArt() {
  Canvas c(127, 4);
  Ramp along{{{0.0f, hex(0x1d4fd8)}, {0.45f, hex(0x3fc6ff)}, {0.8f, hex(0xf2d36a)}, {1.0f, hex(0xfff2c0)}}};
  // Brightness factors from the top row to the bottom one, which make the flat colour run look
  // like a rounded bar.
  const float rows[4] = {1.45f, 1.15f, 0.95f, 0.6f};
  // Dividing by 126 rather than 127 lets the last column reach the end of the ramp exactly.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 127; ++x) c.blend(x, y, shade(along(x / 126.0f), rows[y]), 1);
  return c;
}

Canvas loadingArt() {
  Canvas c(278, 13);
  Ramp gold{{{0.0f, hex(0x4a3208)}, {0.45f, kGoldDark}, {0.75f, kGold}, {1.0f, hex(0xffe9a0)}}};
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 278; ++x) {
      float v = (y + 0.5f) / 13.0f;
      // A rounded bar lit from above, with diagonal bands running along it.
      float profile = clamp01(1.0f - dm::pow(std::fabs(v - 0.36f) * 1.8f, 2.0f));
      // The phase depends on x - y, which slants the bands; they repeat every 16 pixels. The
      // stripe shifts the position in the gold ramp, so it fades out where the profile is 0.
      float stripe = 0.5f + 0.5f * dm::sin((x - y) * (2 * kPi / 16.0f));
      Color g = gold(profile * (0.78f + 0.22f * stripe));
      if (y == 2) g = mix(g, hex(0xfff6d8), 0.35f);
      // The edge factors multiply, so the top left corner keeps 0.5 * 0.6 = 0.3 of its colour.
      if (y == 0 || y == 12) g = g * 0.5f;
      if (x == 0) g = g * 0.6f;
      c.blend(x, y, {clamp01(g.r), clamp01(g.g), clamp01(g.b)}, 1);
    }
  return c;
}

Canvas markerArt() {
  Canvas c(30, 30);
  const std::vector<Vec2> gem = {{15, 2.5f}, {22.5f, 11}, {15, 26}, {7.5f, 11}};
  const int ss = 4;
  for (int py = 0; py < 30; ++py)
    for (int px = 0; px < 30; ++px) {
      Color acc{};
      float cover = 0, glow = 0;
      for (int j = 0; j < ss; ++j)
        for (int i = 0; i < ss; ++i) {
          float x = px + (i + 0.5f) / ss, y = py + (j + 0.5f) / ss;
          float d = sdPolygon(x, y, gem);
          // Samples inside the gem add no glow; outside it decays with distance, to about 0.37 at
          // 2.2 pixels.
          glow += dm::exp(-std::max(0.0f, d) / 2.2f) * (d > 0 ? 1.0f : 0.0f);
          if (d > 0) continue;
          Color col;
          if (d > -1.3f) {
            col = hex(0x1a1005);
          } else {
            // Four facets around the centre line, gold with a cyan heart.
            bool left = x < 15, top = y < 11;
            // The facets meet at x = 15 and y = 11, the gem's widest line, and the upper left one
            // is the brightest, as if lit from there.
            float k = top ? (left ? 1.45f : 1.1f) : (left ? 0.95f : 0.7f);
            col = shade(kGold, k);
            float r = gfx::length(x - 15, y - 12.5f);
            col = mix(col, hex(0xbff4ff), dm::exp(-r * r / 6.0f) * 0.7f);
          }
          acc = acc + col;
          cover += 1;
        }
      float n = float(ss * ss);
      float a = cover / n;
      c.blend(px, py, hex(0x3b8cc8), clamp01(glow / n) * 0.55f * (1 - a));
      if (a > 0) c.blend(px, py, acc * (1.0f / cover), a);
    }
  return c;
}

namespace {

void glowSpot(Canvas& c, float cx, float cy, float rx, float ry, Color col, float k) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
      // Distance to the nearest canvas border. The light fades to nothing there over 6 pixels, so
      // no seam shows when the picture is put back on its background.
      float edge = std::min(std::min(x + 0.5f, c.width() - x - 0.5f), std::min(y + 0.5f, c.height() - y - 0.5f));
      c.addLight(x, y, col, k * dm::exp(-(dx * dx + dy * dy)) * smoothstep(0, 6, edge));
    }
}

void caption(Canvas& c, const Font& f, const char* text, float size, int baseline, const LetterStyle& s) {
  // The text is rendered before it is placed because centring needs the width of its mask.
  TextMask t = f.render(text, size, size * 0.15f);
  paintText(c, t, f.capHeight(size), (c.width() - t.mask.width()) / 2, baseline, s);
}

}  // namespace

Canvas gaugeLowArt(const Font& f, const Canvas& backdrop) {
  Canvas c = backdrop;
  glowSpot(c, 43, 60, 34, 30, hex(0x8a1810), 0.55f);
  // The ring-shaped punishment piece in slate, small.
  const int ring[4][4] = {{0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 1, 0}};
  // The cells are 14 pixels apart from x = 15, so the ring spans 15 to 71, centred on the glow at
  // x = 43. Colour 6 is the slate of the shared palette.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k)
      if (ring[r][k]) paintGem(c, 15 + 14 * k, 28 + 14 * r, 14, 6);
  LetterStyle s = silverStyle(12);
  // Keeps the silver style's other settings and swaps just the face colours for reds.
  s.face = Ramp{{{0.0f, hex(0xffd0c0)}, {0.5f, hex(0xd06050)}, {1.0f, hex(0x902a20)}}};
  caption(c, f, "PENALTY", 12, 96, s);
  return c;
}

Canvas gaugeHighArt(const Font& f, const Canvas& backdrop) {
  Canvas c = backdrop;
  glowSpot(c, 39, 50, 32, 30, hex(0xb07a18), 0.6f);
  // At scale 0.7 the box is 42 wide and spans x 18 to 60, centred on the glow at 39. Frame 3 comes
  // before the reddening starts and still has most of its fuse.
  paintBomb(c, 18, 8, 0.7f, 3);
  LetterStyle s = goldStyle(13);
  s.outlineWidth = 1;
  s.shadowDx = s.shadowDy = 1;
  caption(c, f, "BOMB", 13, 83, s);
  return c;
}

}  // namespace assetgen::art
