/*
 * Paints the launcher's banner and icons, and converts finished pictures into a palette with
 * indices or into RGBA bytes. The painters build on the shared gems, lettering and distance
 * functions, with the icons laid out in proportion to their size. The palette comes from
 * repeatedly splitting the picture's pixels into boxes, averaging each box, then matching every
 * pixel to its nearest entry.
 */
#include "launcher_art.h"

#include <algorithm>
#include <cmath>

#include "dmath.h"
#include "gems.h"
#include "lettering.h"
#include "scene.h"
#include "shapes.h"
#include "theme.h"

namespace assetgen::art {

using namespace gfx;

Canvas bannerArt(const Font& serif) {
  Canvas c = sky(200, 50, 5, 1.4f);
  // A falling T of gems at the left, one more landing at the right.
  const int cells[][3] = {{0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}};
  // Each cell is row, then column, on an 11-pixel grid: {1, 2} lands at x 27, y 21.
  for (auto& cell : cells) paintGem(c, 5 + 11 * cell[1], 10 + 11 * cell[0], 11, 0);
  paintGem(c, 183, 27, 11, 4);
  paintGem(c, 183, 16, 11, 2);
  TextMask t = serif.render("QUORIX", 27, 2);
  LetterStyle s = goldStyle(27);
  s.glow = hex(0x4a6cff);
  s.glowSigma = 4;
  s.glowStrength = 0.4f;
  s.sheen = 0.2f;
  float cap = serif.capHeight(27);
  // The mask is cropped to its ink, so half its width centres the visible word on x 110; half the
  // cap height is measured from y 25, the middle of the canvas.
  paintText(c, t, cap, 110 - t.mask.width() / 2, int(std::lround(25 + cap / 2)), s);
  // A thin gold rule along the bottom.
  for (int x = 0; x < 200; ++x) {
    c.blend(x, 48, kGoldDark, 1);
    c.blend(x, 49, hex(0x3a2c0c), 1);
  }
  return c;
}

Canvas gameIcon(int size) {
  // Size 48 gives a margin of 3 and tiles of 21. The margin is at least 1, and an odd remainder is
  // left at the right and bottom.
  Canvas c(size, size);
  // Four gems, an O piece, with a clear margin so the icon keeps its shape.
  int m = std::max(1, size / 16), tile = (size - 2 * m) / 2;
  paintGem(c, m, m, tile, 0);
  paintGem(c, m + tile, m, tile, 2);
  paintGem(c, m, m + tile, tile, 3);
  paintGem(c, m + tile, m + tile, tile, 4);
  if (size >= 32) {  // a sparkle over the ruby
    float cx = size * 0.3f, cy = size * 0.28f, len = size * 0.22f, w = std::max(0.6f, size / 64.0f);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        float l = dm::exp(-(dx * dx + dy * dy) / (w * w * 4));
        // One arm of the star: it fades to nothing at len along a and falls off smoothly across b.
        // Swapping the arguments gives the other arm.
        auto ray = [&](float a, float b) {
          a = std::fabs(a);
          return a < len ? (1 - a / len) * (1 - a / len) * dm::exp(-b * b / (w * w)) : 0.0f;
        };
        l += ray(dx, dy) + ray(dy, dx);
        c.addLight(x, y, Color{1, 1, 1}, clamp01(l));
      }
  }
  return c;
}

// Averages 4 x 4 sub-samples per pixel. Distances are negative inside a shape, so d picks the gold
// rim or the blue disc, and t the play triangle on it.
Canvas launcherIcon(int size) {
  Canvas c(size, size);
  float s = float(size), r = s * 0.47f, cx = s * 0.5f, cy = s * 0.5f;
  const int ss = 4;
  std::vector<Vec2> play = {{cx - r * 0.32f, cy - r * 0.48f}, {cx + r * 0.52f, cy}, {cx - r * 0.32f, cy + r * 0.48f}};
  float rim = std::max(1.0f, s * 0.07f);
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      Color acc{};
      float cover = 0;
      for (int j = 0; j < ss; ++j)
        for (int i = 0; i < ss; ++i) {
          float x = px + (i + 0.5f) / ss, y = py + (j + 0.5f) / ss;
          float d = sdCircle(x, y, cx, cy, r);
          // Samples outside the disc stay out of the colour average and only lower the coverage,
          // so the edge softens without darkening.
          if (d > 0) continue;
          Color col;
          float u = (x - cx) / r, v = (y - cy) / r;
          if (d > -rim) {
            // Lit from the upper left: f is 1 at u -0.6, v -0.8 and 0 at the opposite point.
            float f = clamp01(0.5f - 0.5f * (u * 0.6f + v * 0.8f));
            col = mix(kGoldDark, kGoldLight, f);
          } else {
            col = mix(hex(0x1a2a6a), hex(0x05081a), clamp01(0.5f + 0.5f * (u * 0.5f + v * 0.7f)));
            float t = sdPolygon(x, y, play);
            if (t < 0) {
              float f = clamp01((y - (cy - r * 0.5f)) / r);
              // The band just inside the triangle's edge becomes its dark outline, at least 0.8
              // pixels wide so that it survives at small sizes.
              col = t > -std::max(0.8f, s * 0.03f) ? hex(0x2a1a04) : mix(hex(0xffe9a8), kGold, f);
            }
          }
          acc = acc + col;
          cover += 1;
        }
      if (cover > 0) c.blend(px, py, acc * (1.0f / cover), cover / (ss * ss));
    }
  if (size >= 32) paintGem(c, int(s * 0.62f), int(s * 0.62f), int(s * 0.36f), 0);
  return c;
}

namespace {

// A group of pixels that will share one palette entry. channel is the component with the widest
// spread and range that spread; both are valid only after measure has run on the current px.
struct Box {
  std::vector<Rgb8> px;
  int channel = 0;
  int range = 0;
};

int chan(const Rgb8& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

void measure(Box& b) {
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (const Rgb8& c : b.px)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], chan(c, k));
      hi[k] = std::max(hi[k], chan(c, k));
    }
  // Starting below zero lets a box of one colour get range 0; on equal spreads the earlier channel
  // wins.
  b.range = -1;
  for (int k = 0; k < 3; ++k)
    if (hi[k] - lo[k] > b.range) {
      b.range = hi[k] - lo[k];
      b.channel = k;
    }
}

}  // namespace

// Median cut. Repeated pixels stay in the boxes, so common colours weigh more in both the splits
// and the averages.
Indexed quantise(const Image8& img) {
  std::vector<Box> boxes(1);
  boxes[0].px = img.px;
  measure(boxes[0]);
  while (boxes.size() < 256) {
    // Split the box with the widest spread weighted by its size.
    size_t best = 0;
    double bestScore = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
      double score = double(boxes[i].range) * std::sqrt(double(boxes[i].px.size()));
      // Only a box with two or more pixels and some spread can be split, so both halves are
      // non-empty and at least one colour boundary exists.
      if (boxes[i].px.size() > 1 && boxes[i].range > 0 && score > bestScore) {
        bestScore = score;
        best = i;
      }
    }
    // No box has any spread left, so the palette may end with fewer than 256 entries.
    if (bestScore < 0) break;
    Box& b = boxes[best];
    int k = b.channel;
    // Ties on the channel are settled by the whole colour. Pixels that still compare equal are
    // identical, so the split does not depend on how the library sorts.
    std::sort(b.px.begin(), b.px.end(), [k](const Rgb8& x, const Rgb8& y) {
      int a = chan(x, k), c = chan(y, k);
      if (a != c) return a < c;
      return (x.r << 16 | x.g << 8 | x.b) < (y.r << 16 | y.g << 8 | y.b);
    });
    Box other;
    size_t mid = b.px.size() / 2;
    other.px.assign(b.px.begin() + ptrdiff_t(mid), b.px.end());
    b.px.resize(mid);
    measure(b);
    measure(other);
    // Must come last: growing the vector may move the boxes and leave b dangling.
    boxes.push_back(std::move(other));
  }
  Indexed out;
  for (const Box& b : boxes) {
    long s[3] = {0, 0, 0};
    for (const Rgb8& c : b.px)
      for (int k = 0; k < 3; ++k) s[k] += chan(c, k);
    long n = long(b.px.size());
    // Adding n / 2 rounds to nearest: a sum of 7 over 2 pixels gives 4, not 3.
    out.palette.push_back({uint8_t((s[0] + n / 2) / n), uint8_t((s[1] + n / 2) / n), uint8_t((s[2] + n / 2) / n)});
  }
  out.indices.resize(img.px.size());
  for (size_t i = 0; i < img.px.size(); ++i) {
    const Rgb8& c = img.px[i];
    int best = 0, bestD = 1 << 30;
    for (size_t p = 0; p < out.palette.size(); ++p) {
      int dr = c.r - out.palette[p].r, dg = c.g - out.palette[p].g, db = c.b - out.palette[p].b;
      // Squared distance weighted towards green. It peaks at 9 * 255 * 255 = 585225, below the
      // starting bestD, so the first entry is always taken; equal distances keep the earlier one.
      int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      if (d < bestD) {
        bestD = d;
        best = int(p);
      }
    }
    out.indices[i] = uint8_t(best);
  }
  return out;
}

std::vector<uint8_t> rgbaBytes(const Canvas& c) {
  std::vector<uint8_t> out;
  out.reserve(size_t(c.width()) * c.height() * 4);
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const Px& p = c.at(x, y);
      float a = clamp01(p.a);
      // Light over transparency (the sparkle) becomes visible as opacity.
      float lum = std::max(p.r, std::max(p.g, p.b));
      // Dividing the colour by this alpha undoes the premultiplication. Light of 0.5 with no
      // coverage becomes white at alpha 128.
      float alpha = std::max(a, clamp01(lum));
      auto q = [](float v) { return uint8_t(std::lround(clamp01(v) * 255)); };
      // Avoids dividing by zero and gives empty pixels one fixed value.
      if (alpha <= 0) {
        out.insert(out.end(), {0, 0, 0, 0});
        continue;
      }
      out.insert(out.end(), {q(p.r / alpha), q(p.g / alpha), q(p.b / alpha), q(alpha)});
    }
  return out;
}

}  // namespace assetgen::art
