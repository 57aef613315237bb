/*
 * Composes the full-screen pictures from back to front on one canvas: a starry sky, a planet, then
 * panels, gems and lettering. Order matters throughout, because glass mixes in the pixels beneath
 * it, frames cover the rough edges of the glass, and light is added to whatever has been painted
 * so far. Frames and glass are shaded from signed distances to rounded rectangles, so one routine
 * serves plates, windows and wells of different sizes. Noise and stars come from fixed seeds,
 * which makes a picture repeatable.
 */
#include "scene.h"

#include <cmath>

#include "dmath.h"
#include "gems.h"
#include "lettering.h"
#include "noise.h"
#include "theme.h"

namespace assetgen::art {

using namespace gfx;

// The seed selects both the haze pattern and the stars, so different seeds give unrelated skies,
// while nebula scales the strength of the haze alone.
Canvas sky(int w, int h, uint32_t seed, float nebula) {
  Canvas c(w, h);
  // The haze is soft: evaluate it on a coarse grid and interpolate.
  const int step = 3;
  // The two extra points give the last pixel a right and lower neighbour to interpolate with. At
  // width 800 the grid has 268 columns, and pixel 799 reads columns 266 and 267.
  int gw = w / step + 2, gh = h / step + 2;
  std::vector<Color> haze(size_t(gw) * gh);
  for (int gy = 0; gy < gh; ++gy)
    for (int gx = 0; gx < gw; ++gx) {
      float x = float(gx * step), y = float(gy * step);
      float fx = x / w, fy = y / h;
      // Two colours of fractal noise, strongest in a diagonal band.
      float band = dm::exp(-dm::pow((fx * 0.8f + fy * 0.6f - 0.75f) / 0.35f, 2.0f));
      float n1 = fbm(x / 160.0f, y / 160.0f, 5, seed + 1), n2 = fbm(x / 90.0f + 3, y / 90.0f, 4, seed + 2);
      // Noise below the lower threshold leaves clear sky. The violet cloud keeps 35% of its
      // strength away from the band, whereas the wisps vanish there.
      float cloud = smoothstep(0.42f, 0.85f, n1) * (0.35f + 0.65f * band);
      float wisp = smoothstep(0.5f, 0.9f, n2) * band;
      haze[size_t(gy) * gw + gx] = hex(0x3a1c6a) * (cloud * 0.55f * nebula) + hex(0x12506e) * (wisp * 0.45f * nebula);
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float fy = float(y) / h, fx = float(x) / w;
      Color col = mix(kSkyTop, kSkyBottom, smoothstep(0.0f, 1.0f, fy * 0.9f + 0.1f * std::fabs(fx - 0.5f)));
      int gx = x / step, gy = y / step;
      float tx = float(x % step) / step, ty = float(y % step) / step;
      const Color* row0 = &haze[size_t(gy) * gw + gx];
      const Color* row1 = row0 + gw;
      Color hz = mix(mix(row0[0], row0[1], tx), mix(row1[0], row1[1], tx), ty);
      col = col + hz;
      c.at(x, y) = {col.r, col.g, col.b, 1};
    }
  // The stars draw from one sequence, so adding, removing or reordering a draw in the loop changes
  // the stars that follow.
  Prng rng(seed * 7919u + 13);
  // One star per 1500 pixels, which is 320 for an 800 x 600 picture.
  int count = w * h / 1500;
  for (int i = 0; i < count; ++i) {
    float sx = rng.range(0, float(w)), sy = rng.range(0, float(h));
    // The fifth power pushes values down: a draw of 0.5 becomes about 0.03, and a draw must exceed
    // about 0.85 to pass the 0.45 limit for a cross.
    float m = float(dm::pow(rng.uniform(), 5.0));  // mostly faint
    float bright = 0.18f + 0.82f * m;
    float tintPick = rng.range(0, 1);
    Color tint = tintPick < 0.6f    ? Color{0.85f, 0.9f, 1.0f}
                 : tintPick < 0.85f ? Color{1.0f, 0.92f, 0.78f}
                                    : Color{0.75f, 0.85f, 1.0f};
    float radius = 0.45f + 0.9f * m;
    // Five pixels each way is enough, as the radius is at most 1.35 and the arms of the cross have
    // faded to about 6% by then. Stars near the border need the inside test.
    for (int y = int(sy) - 5; y <= int(sy) + 5; ++y)
      for (int x = int(sx) - 5; x <= int(sx) + 5; ++x) {
        if (!c.inside(x, y)) continue;
        float dx = x + 0.5f - sx, dy = y + 0.5f - sy, r2 = dx * dx + dy * dy;
        float l = bright * dm::exp(-r2 / (radius * radius));
        if (m > 0.45f) {  // the brightest get a faint cross
          l += bright * 0.35f *
               (dm::exp(-dy * dy / 0.15f) * dm::exp(-std::fabs(dx) / 1.8f) +
                dm::exp(-dx * dx / 0.15f) * dm::exp(-std::fabs(dy) / 1.8f));
        }
        c.addLight(x, y, tint, l);
      }
  }
  return c;
}

namespace {

// Unit direction in which f rises fastest, from differences across one pixel. For a signed
// distance it points out of the shape; where the differences cancel, it returns zero instead of
// dividing by zero.
Vec2 gradientOf(const std::function<float(float, float)>& f, float x, float y) {
  float gx = f(x + 0.5f, y) - f(x - 0.5f, y), gy = f(x, y + 0.5f) - f(x, y - 0.5f);
  float l = gfx::length(gx, gy);
  return l > 0 ? Vec2{gx / l, gy / l} : Vec2{0, 0};
}

// Unit vector towards a light at the top left (0.36 + 0.64 = 1), so its product with a unit normal
// stays within the -1 to 1 that goldAt expects.
const Vec2 kLight{-0.6f, -0.8f};

Color goldAt(float facing) {  // facing -1 (away from the light) .. 1 (towards it)
  return facing >= 0 ? mix(kGold, kGoldLight, facing) : mix(kGold, kGoldDark, -facing);
}

}  // namespace

// Paints the ring between two rounded rectangles. Each pixel is sorted by its distance from the
// two edges into outer trim, inner trim, bevel or flat top, and shaded by how far the nearby edge
// faces the light.
void paintFrame(Canvas& c, const Rect& outer, float ro, const Rect& inner, float ri) {
  auto dOut = [&](float x, float y) { return sdRoundRect(x, y, outer, ro); };
  auto dIn = [&](float x, float y) { return sdRoundRect(x, y, inner, ri); };
  int x0 = std::max(0, int(std::floor(outer.x0))), y0 = std::max(0, int(std::floor(outer.y0)));
  int x1 = std::min(c.width(), int(std::ceil(outer.x1))), y1 = std::min(c.height(), int(std::ceil(outer.y1)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      float so = -dOut(px, py), si = dIn(px, py);  // depth from the outer edge, distance from the inner
      // The product is above zero just where a pixel is inside the outer shape and outside the
      // inner one, and it softens both edges over one pixel.
      float cov = clamp01(so + 0.5f) * clamp01(si + 0.5f);
      if (cov <= 0) continue;
      float width = so + si;
      Color col;
      if (so < 1.6f) {  // outer gold trim, a rounded bead
        Vec2 n = gradientOf(dOut, px, py);
        float f = n.x * kLight.x + n.y * kLight.y;
        col = goldAt(f * 0.8f) * (0.75f + 0.35f * (so / 1.6f));
      } else if (si < 1.3f) {  // inner gold trim
        // The distance grows away from the window, so the direction is reversed to face into the
        // opening. The top bar's lower edge then turns dark, which makes the window look sunken.
        Vec2 n = gradientOf(dIn, px, py) * -1.0f;
        float f = n.x * kLight.x + n.y * kLight.y;
        col = goldAt(f * 0.9f) * 0.9f;
      } else {
        // Metal: an outer bevel rising from the trim, a flat top, an inner bevel
        // falling towards the window.
        float bev = std::min(3.0f, (width - 2.9f) * 0.3f);
        float fine = (hash01(x, y / 3, 5) - 0.5f) * 0.05f + (valueNoise(x * 0.05f, y * 1.3f, 9) - 0.5f) * 0.06f;
        Color metal = mix(kMetal, kMetalLight, 0.15f + fine);
        if (so < 1.6f + bev) {
          Vec2 n = gradientOf(dOut, px, py);
          float f = n.x * kLight.x + n.y * kLight.y;
          col = f > 0 ? mix(metal, kMetalLight * 1.25f, f * 0.9f) : mix(metal, kMetalDark, -f * 0.85f);
        } else if (si < 1.3f + bev) {
          Vec2 n = gradientOf(dIn, px, py) * -1.0f;
          float f = n.x * kLight.x + n.y * kLight.y;
          col = f > 0 ? mix(metal, kMetalLight * 1.1f, f * 0.8f) : mix(metal, kMetalDark * 0.6f, -f * 0.95f);
        } else {
          // Flat top, with a vertical sheen so long bars are not flat.
          float sheen = 0.5f + 0.5f * dm::sin(py * 0.011f + px * 0.004f);
          col = mix(metal * 0.85f, metal * 1.18f, sheen);
        }
      }
      c.blend(x, y, col, cov);
    }
}

// Blends tinted glass over the canvas, letting through the given share of what is there. Anything
// meant to show behind it must be painted earlier, and a share of 0 hides the background inside
// the edges.
void paintGlass(Canvas& c, const Rect& r, float radius, Color tint, float seeThrough) {
  int x0 = std::max(0, int(std::floor(r.x0))), y0 = std::max(0, int(std::floor(r.y0)));
  int x1 = std::min(c.width(), int(std::ceil(r.x1))), y1 = std::min(c.height(), int(std::ceil(r.y1)));
  float h = r.y1 - r.y0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      float d = sdRoundRect(px, py, r, radius);
      float cov = clamp01(0.5f - d);
      if (cov <= 0) continue;
      Color behind = c.colorAt(x, y);
      float fy = (py - r.y0) / h;
      Color g = mix(tint * 1.25f, tint * 0.8f, fy);
      // Inner shadow under the frame's top and left edges.
      float depth = -d;
      // The two shadows add up in the top left corner, to at most 0.55 + 0.3 = 0.85, and fade over
      // a few pixels.
      float shadowTop = dm::exp(-(py - r.y0) / 5.0f) * 0.55f + dm::exp(-(px - r.x0) / 6.0f) * 0.3f;
      g = g * (1 - clamp01(shadowTop)) * (0.9f + 0.1f * smoothstep(0, 4, depth));
      // A faint diagonal reflection across the upper part.
      float diag = (px - r.x0) * 0.35f + (py - r.y0);
      float refl = dm::exp(-dm::pow((diag - h * 0.18f) / (h * 0.12f + 8), 2.0f)) * 0.035f;
      Color col = mix(g, behind * 0.8f, seeThrough) + Color{0.5f, 0.6f, 0.9f} * refl;
      c.blend(x, y, col, cov);
    }
}

void paintWindow(Canvas& c, const Rect& glass, float fw, Color tint, float seeThrough) {
  Rect outer{glass.x0 - fw, glass.y0 - fw, glass.x1 + fw, glass.y1 + fw};
  // The glass extends 1 pixel under the frame, so the frame's softened inner edge blends with
  // glass and not with the background.
  paintGlass(c, {glass.x0 - 1, glass.y0 - 1, glass.x1 + 1, glass.y1 + 1}, 3, tint, seeThrough);
  paintFrame(c, outer, 5, glass, 3);
}

void paintLabel(Canvas& c, const Font& f, const char* text, float size, int cx, int baselineY) {
  // The extra letter spacing grows with the size, and the mask width used for centring below comes
  // from this spaced text.
  TextMask t = f.render(text, size, size * 0.18f);
  LetterStyle s = goldStyle(size);
  s.outlineWidth = 1.0f;
  s.shadowDx = s.shadowDy = 1;
  s.shadowSigma = 0.8f;
  s.bevel = 0.6f;
  paintText(c, t, f.capHeight(size), cx - t.mask.width() / 2, baselineY, s);
}

namespace {

void paintWell(Canvas& c) {
  // Glass from under the header strip to the bottom of the well.
  Rect glass{float(kWellX), float(kHeaderBottom), float(kWellX + kWellW), float(kWellY + kWellH)};
  paintGlass(c, glass, 0, kGlass, 0.3f);
  // The cell grid: faint lines on the cell edges, brighter at the crossings.
  for (int y = kHeaderBottom; y < kWellY + kWellH; ++y)
    for (int x = kWellX; x < kWellX + kWellW; ++x) {
      // Rows above the well would give a negative remainder; adding 300, a multiple of 30, avoids
      // that without moving the grid.
      int cx = (x - kWellX) % 30, cy = (y - kWellY + 300) % 30;
      bool vLine = cx == 0 || cx == 29, hLine = (cy == 0 || cy == 29) && y >= kWellY;
      if (!vLine && !hLine) continue;
      float fade = y < kWellY ? smoothstep(float(kHeaderBottom), float(kWellY), float(y)) : 1.0f;
      float k = (vLine && hLine) ? 0.085f : 0.045f;
      c.addLight(x, y, Color{0.45f, 0.6f, 1.0f}, k * fade);
    }
  // A soft bottom glow in the well, as if lit from below.
  for (int y = kWellY + kWellH - 120; y < kWellY + kWellH; ++y)
    for (int x = kWellX; x < kWellX + kWellW; ++x) {
      float t = float(y - (kWellY + kWellH - 120)) / 120.0f;
      // Falls from 1 in the middle of the well to 0 at its sides, so the glow has no hard edge
      // there.
      float across = 1 - dm::pow((x - (kWellX + kWellW * 0.5f)) / (kWellW * 0.5f), 2.0f);
      c.addLight(x, y, hex(0x2040a0), t * t * across * 0.05f);
    }
  paintFrame(c, kWellFrame, 8, glass, 0);
}

// The header strip over the top of the well: a plate with a gold cartouche of
// five set gems, and rivets.
void paintHeader(Canvas& c) {
  float cx = (kWellX + kWellX + kWellW) * 0.5f;
  Rect plate{cx - 46, 5, cx + 46, 28};
  paintFrame(c, plate, 11, {plate.x0 + 4, plate.y0 + 4, plate.x1 - 4, plate.y1 - 4}, 7);
  paintGlass(c, {plate.x0 + 4, plate.y0 + 4, plate.x1 - 4, plate.y1 - 4}, 7, hex(0x05060f), 0);
  for (int k = 0; k < 5; ++k) {
    Canvas g(15, 15);
    const int order[5] = {1, 3, 0, 4, 5};  // amber, emerald, ruby, sapphire, amethyst
    paintGem(g, 0, 0, 15, order[k]);
    // Gems 15 wide at a spacing of 17 leave gaps of 2, and k - 2 places the middle one on the
    // centre line.
    c.drawOver(g, int(cx) - 8 + (k - 2) * 17, 9);
  }
  // Rivets along the plate.
  for (float rx : {float(kWellFrame.x0) + 9, float(kWellFrame.x1) - 9, cx - 78, cx + 78})
    for (int y = 10; y < 24; ++y)
      for (int x = int(rx) - 4; x <= int(rx) + 4; ++x) {
        float dx = x + 0.5f - rx, dy = y + 0.5f - 17, r = gfx::length(dx, dy);
        // Solid out to a radius of 2.2, then fading to nothing at 3.2.
        float a = clamp01(3.2f - r);
        if (a <= 0) continue;
        float lit = clamp01(0.5f - (dx * 0.6f + dy * 0.8f) / 5.0f);
        c.blend(x, y, mix(kMetalDark, hex(0xc8ccda), lit * lit), a);
      }
}

void paintPlanet(Canvas& c) {
  // The centre is off the canvas, so just an arc shows: it enters at the left edge near y = 514
  // and leaves the 600-high bottom near x = 121. The loop limits leave room for the halo, which is
  // cut off 40 pixels out; moving the planet means adjusting them.
  const float cx = -260, cy = 1010, R = 560;
  for (int y = 380; y < c.height(); ++y)
    for (int x = 0; x < 300; ++x) {
      float d = gfx::length(x + 0.5f - cx, y + 0.5f - cy) - R;
      if (d > 40) continue;
      float inside = clamp01(0.5f - d);
      // Night side: very dark with faint banding; a thin blue rim towards the light.
      float band = 0.5f + 0.5f * dm::sin((y * 0.9f + x * 0.4f) * 0.045f + fbm(x / 60.0f, y / 60.0f, 3, 44) * 3);
      Color body = mix(hex(0x03040a), hex(0x0a1226), 0.3f * band);
      float rim = dm::exp(-std::fabs(d) / 6.0f) * smoothstep(-0.2f, 0.8f, (y - 380.0f) / 220.0f * 0.3f + 0.7f);
      c.blend(x, y, body, inside);
      c.addLight(x, y, hex(0x3a7ad8), rim * (d < 0 ? 0.6f : 0.35f));
      if (d > 0) c.addLight(x, y, hex(0x1a3a80), dm::exp(-d / 14.0f) * 0.25f);
    }
}

}  // namespace

// Sky, planet, well and header come first because the windows placed later let some of the picture
// through. Score and level panes follow their panel, or its glass would cover them.
Canvas backgroundArt(const Font& serif) {
  Canvas c = sky(800, 600, 1, 1.0f);
  paintPlanet(c);
  paintWell(c);
  paintHeader(c);

  // Left: the name, the score and level panel, the next-piece window.
  {
    TextMask t = serif.render("QUORIX", 46, 3);
    LetterStyle s = goldStyle(46);
    s.glow = hex(0x5070ff);
    s.glowSigma = 8;
    s.glowStrength = 0.35f;
    s.sheen = 0.2f;
    paintText(c, t, serif.capHeight(46), 146 - t.mask.width() / 2, 68, s);
  }
  paintWindow(c, kStatusPanel, 6, kPanelGlass, 0.12f);
  paintLabel(c, serif, "SCORE", 15, 145, 120);
  paintGlass(c, kScoreWindow, 4, hex(0x03050d), 0);
  paintLabel(c, serif, "LEVEL", 12, 180, 176);
  paintGlass(c, kLevelWindow, 4, hex(0x03050d), 0);

  paintLabel(c, serif, "NEXT", 16, 135, 313);
  paintWindow(c, kNextWindow, 6, kGlass, 0.3f);

  // Right: clock, performance gauge, the two text panels with the music buttons.
  paintLabel(c, serif, "TIME", 13, 695, 35);
  paintWindow(c, kClockWindow, 5, kPanelGlass, 0.12f);
  paintLabel(c, serif, "BONUS", 13, 707, 110);
  paintWindow(c, kGaugeWindow, 4, kPanelGlass, 0.15f);
  paintGlass(c, kGaugeRail, 2, hex(0x020308), 0);
  // Ticks 0, 5 and 10 are 6 rows tall and the others 3; the middle one is also the strongest.
  for (int i = 0; i <= 10; ++i) {  // scale ticks for the marker
    int x = kRailTickX0 + kRailTickStep * i;
    float k = i == 5 ? 0.8f : (i % 5 == 0 ? 0.6f : 0.35f);
    for (int y = 136; y < (i % 5 == 0 ? 142 : 139); ++y) c.blend(x, y, kGold, k);
  }
  paintGlass(c, kBarGroove, 2, hex(0x020308), 0);
  paintWindow(c, kGameInfoPanel, 4, kPanelGlass, 0.1f);
  paintWindow(c, kMusicInfoPanel, 4, kPanelGlass, 0.1f);
  paintGlass(c, {639, 528, 757, 559}, 5, hex(0x04060f), 0);  // behind the music buttons
  return c;
}

namespace {

// A planet's night side along the bottom of a full-screen picture, lit at its rim.
void paintHorizon(Canvas& c, float cx, float cy, float R) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      // Distance above the planet's rim, negative inside. With a centre at y = 1480 and a radius
      // of 1000 the rim peaks at y = 480, and pixels more than 60 outside are skipped.
      float d = gfx::length(x + 0.5f - cx, y + 0.5f - cy) - R;
      if (d > 60) continue;
      float inside = clamp01(0.5f - d);
      float band = fbm(x / 90.0f, y / 25.0f, 3, 61);
      // Inside the disc d is negative, so the second term is strongest at the rim and drops to
      // about 37% of that 60 pixels further in.
      Color body = mix(hex(0x02030a), hex(0x0b1430), 0.35f * band + 0.3f * dm::exp(d / 60.0f));
      c.blend(x, y, body, inside);
      float rim = dm::exp(-std::fabs(d) / 5.0f);
      c.addLight(x, y, hex(0x4a90ff), rim * (d < 0 ? 0.7f : 0.45f));
      if (d > 0) c.addLight(x, y, hex(0x2050c0), dm::exp(-d / 22.0f) * 0.3f);
    }
}

struct Falling {
  int shape;  // index into kPieceCells
  int colour;
  // Centre of the piece on the canvas, about which it is turned.
  float cx, cy, angle;
  int tile;
};

// Shapes are packed against the top left of their grid, because paintFalling measures size from
// there and empty leading rows or columns would push the piece off centre.
const int kPieceCells[][4][4] = {
    {{0, 1, 0, 0}, {1, 1, 1, 0}},                              // T
    {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},  // I
    {{1, 1, 0, 0}, {1, 1, 0, 0}},                              // O
    {{1, 1, 0, 0}, {0, 1, 1, 0}},                              // Z
    {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}},                // L
    {{1, 0, 0, 0}},                                            // a single gem
};

void paintFalling(Canvas& c, const Falling& f) {
  int cols = 0, rows = 0;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k)
      if (kPieceCells[f.shape][r][k]) {
        cols = std::max(cols, k + 1);
        rows = std::max(rows, r + 1);
      }
  // A canvas cut to the used cells puts its middle at the middle of the piece. The T with tiles of
  // 36 takes 108 x 72.
  Canvas piece(cols * f.tile, rows * f.tile);
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < cols; ++k)
      if (kPieceCells[f.shape][r][k]) paintGem(piece, k * f.tile, r * f.tile, f.tile, f.colour);
  // A motion trail of coloured light above it.
  Color tint = mix(kGemBase[f.colour], Color{1, 1, 1}, 0.3f);
  float hw = cols * f.tile * 0.45f, top = f.cy - rows * f.tile * 0.5f;
  for (int y = int(top - 170); y < int(top + 10); ++y)
    for (int x = int(f.cx - hw); x < int(f.cx + hw); ++x) {
      if (!c.inside(x, y)) continue;
      float t = (top - y) / 170.0f, across = (x + 0.5f - f.cx) / hw;
      // The light is strongest near the top of the piece and fades to nothing 170 pixels above it
      // and at both sides. The last factor eases it in around the top edge, where t is near 0.
      float k = clamp01(1 - t) * clamp01(1 - t) * (1 - across * across) * smoothstep(-0.06f, 0.05f, t);
      c.addLight(x, y, tint, k * 0.09f);
    }
  // Drawn last so that the gems cover the start of the trail, which itself stays upright whatever
  // the angle.
  drawRotated(c, piece, f.cx, f.cy, f.angle);
}

// Keeps the corner where the game writes its version text dark and plain.
void darkenCorner(Canvas& c, const Rect& r) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      float d = sdRoundRect(x + 0.5f, y + 0.5f, r, 10);
      // Full strength from 4 pixels inside the rectangle, fading to nothing 20 pixels outside it.
      float k = 1 - smoothstep(-4, 20, d);
      if (k > 0) c.blend(x, y, kSkyTop * 0.6f, k * 0.75f);
    }
}

void paintTitleWord(Canvas& c, const Font& f, const char* text, float size, float tracking, int cx, int baseline) {
  TextMask t = f.render(text, size, tracking);
  LetterStyle s = goldStyle(size);
  // Large words get thinner outlines than goldStyle gives: 3.75 in place of about 6.8 at size 150.
  s.outlineWidth = size / 40.0f;
  s.bevel = 1.1f;
  s.bevelSoftness = size / 26.0f;
  s.glow = hex(0x4a70ff);
  s.glowSigma = size / 8.0f;
  s.glowStrength = 0.55f;
  s.sheen = 0.3f;
  // Fractions are lost in paintText, so size 84 gives 2.8 here but a shift of 2.
  s.shadowDx = s.shadowDy = size / 30.0f;
  s.shadowSigma = size / 25.0f;
  paintText(c, t, f.capHeight(size), cx - t.mask.width() / 2, baseline, s);
}

void paintTagline(Canvas& c, const Font& f, const char* text, float size, int cx, int baseline) {
  TextMask t = f.render(text, size, size * 0.35f);
  LetterStyle s = silverStyle(size);
  s.glow = hex(0x4a70ff);
  s.glowSigma = 4;
  s.glowStrength = 0.3f;
  paintText(c, t, f.capHeight(size), cx - t.mask.width() / 2, baseline, s);
}

}  // namespace

Canvas titleArt(const Font& serif) {
  Canvas c = sky(800, 600, 2, 1.35f);
  // Comes straight after the sky, so it dims the stars in the corner without darkening anything
  // painted later.
  darkenCorner(c, {722, -20, 820, 26});
  paintHorizon(c, 400, 1480, 1000);
  const Falling pieces[] = {
      {0, 0, 118, 118, 0.26f, 36},  {1, 4, 690, 120, -0.17f, 32}, {2, 2, 170, 420, 0.12f, 32},
      {3, 3, 628, 410, -0.35f, 32}, {4, 5, 520, 78, 0.5f, 26},    {5, 1, 300, 70, 0.6f, 28},
      {5, 3, 770, 300, -0.4f, 24},  {5, 4, 40, 300, 0.3f, 22},    {5, 0, 420, 450, -0.2f, 20},
  };
  // Painted in table order and before the words, so the lettering stays on top where a piece or
  // its trail comes close.
  for (const Falling& f : pieces) paintFalling(c, f);
  paintTitleWord(c, serif, "QUORIX", 150, 6, 400, 318);
  paintTagline(c, serif, "THE JEWEL PUZZLE", 20, 400, 366);
  // The recessed slot the loading bar grows in, with its label.
  Rect slot = kLoadingSlot;
  paintGlass(c, {slot.x0 - 1, slot.y0 - 1, slot.x1 + 1, slot.y1 + 1}, 2, hex(0x020308), 0);
  // The frame reaches 6 pixels beyond the slot, so the label's baseline, 12 above the slot, clears
  // it.
  paintFrame(c, {slot.x0 - 6, slot.y0 - 6, slot.x1 + 6, slot.y1 + 6}, 6, slot, 1);
  TextMask t = serif.render("LOADING", 12, 3);
  LetterStyle s = silverStyle(12);
  paintText(c, t, serif.capHeight(12), int(slot.x0), int(slot.y0) - 12, s);
  return c;
}

Canvas farewellArt(const Font& serif) {
  Canvas c = sky(800, 600, 3, 1.35f);
  // A centre 20 pixels lower than on the title picture puts the top of the rim at y = 500.
  paintHorizon(c, 400, 1500, 1000);
  const Falling pieces[] = {
      {3, 0, 110, 110, -0.3f, 34},  {0, 4, 690, 120, 0.2f, 34}, {4, 2, 130, 430, 0.15f, 30},
      {2, 5, 660, 440, -0.25f, 30}, {5, 3, 400, 60, 0.4f, 26},  {5, 1, 250, 500, -0.5f, 22},
      {5, 0, 560, 520, 0.3f, 22},
  };
  for (const Falling& f : pieces) paintFalling(c, f);
  paintTitleWord(c, serif, "Thank you", 116, 2, 400, 262);
  paintTitleWord(c, serif, "for playing", 84, 2, 400, 366);
  paintTagline(c, serif, "QUORIX", 26, 400, 440);
  return c;
}

}  // namespace assetgen::art
