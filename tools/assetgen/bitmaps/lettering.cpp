/*
 * Turns a text mask into finished lettering by painting layers from back to front: shadow, glow,
 * outline, then a face shaded pixel by pixel. The style builders derive lengths such as the
 * outline width from the font size, with lower limits that keep small text readable, and a caller
 * may adjust the returned style before painting. Everything is blended straight onto the caller's
 * canvas, so whatever lies behind the text must already be there.
 */
#include "lettering.h"

#include <cmath>

#include "dmath.h"
#include "theme.h"

namespace assetgen::art {

using namespace gfx;

LetterStyle goldStyle(float size) {
  LetterStyle s;
  s.face = Ramp{{{0.0f, hex(0xfff0b8)},
                 {0.28f, hex(0xf2cd6a)},
                 {0.52f, kGold},
                 {0.6f, kGoldDark},
                 {0.78f, hex(0xb98e34)},
                 {1.0f, hex(0xe9c870)},
                 {1.4f, hex(0x9a7424)}}};
  s.outline = hex(0x1c1206);
  s.outlineWidth = std::max(1.0f, size / 22.0f);
  s.bevel = 0.9f;
  s.bevelSoftness = std::max(0.8f, size / 30.0f);
  s.shadowDx = s.shadowDy = std::max(1.0f, std::round(size / 16.0f));
  s.shadowSigma = std::max(0.8f, size / 24.0f);
  s.shadowStrength = 0.75f;
  return s;
}

// Starts from the plain gold style so that outline, bevel and shadow keep the same measurements,
// and a word does not change weight between its two menu states.
LetterStyle goldHighlightStyle(float size) {
  LetterStyle s = goldStyle(size);
  s.face = Ramp{{{0.0f, hex(0xfffbe6)},
                 {0.3f, hex(0xffe9a0)},
                 {0.52f, hex(0xfad06a)},
                 {0.6f, hex(0xc79a3a)},
                 {0.78f, hex(0xeac66e)},
                 {1.0f, hex(0xfff0c0)},
                 {1.4f, hex(0xc9a050)}}};
  s.glow = hex(0x8fe8ff);
  s.glowSigma = std::max(2.0f, size / 9.0f);
  s.glowStrength = 1.8f;
  s.sheen = 0.35f;
  return s;
}

LetterStyle silverStyle(float size) {
  LetterStyle s;
  s.face = Ramp{{{0.0f, hex(0xf4f7ff)},
                 {0.3f, hex(0xd3d9e8)},
                 {0.54f, hex(0x9aa3bb)},
                 {0.62f, hex(0x6d7690)},
                 {0.82f, hex(0xaab2c8)},
                 {1.0f, hex(0xdfe4f0)},
                 {1.4f, hex(0x8890a8)}}};
  s.outline = hex(0x080a14);
  s.outlineWidth = std::max(1.0f, size / 20.0f);
  s.bevel = 0.7f;
  s.bevelSoftness = 0.8f;
  s.shadowDx = s.shadowDy = 1;
  s.shadowSigma = 0.9f;
  s.shadowStrength = 0.7f;
  return s;
}

namespace {

float clipFade(const Rect* clip, int x, int y, float fade) {
  if (!clip) return 1;
  // Distance from the pixel centre to the nearest clip edge, negative outside. With a fade of 7, a
  // centre 4 pixels inside gives 0.5, and one within 1 pixel of the edge gives 0.
  float d = std::min(std::min(x + 0.5f - clip->x0, clip->x1 - (x + 0.5f)),
                     std::min(y + 0.5f - clip->y0, clip->y1 - (y + 0.5f)));
  return smoothstep(1.0f, fade, d);
}

}  // namespace

void paintText(Canvas& c, const TextMask& t, float capHeight, int x, int baselineY, const LetterStyle& s,
               const Rect* clip) {
  // Room for whichever spreads further, the shifted and blurred shadow or the glow, counting a
  // blur as three sigmas. Plain gold at size 32 needs about 1.45 + 2 + 4 = 7.45, which makes a pad
  // of 10.
  float reach = std::max(s.outlineWidth + std::max(std::fabs(s.shadowDx), std::fabs(s.shadowDy)) + 3 * s.shadowSigma,
                         3 * s.glowSigma + 1);
  int pad = int(std::ceil(reach)) + 2;
  int w = t.mask.width() + 2 * pad, h = t.mask.height() + 2 * pad;
  Mask m = placed(t.mask, w, h, pad, pad);
  int ox = x - pad, oy = baselineY - int(std::lround(t.baseline)) - pad;
  float capTop = t.baseline - capHeight + pad, capBottom = t.baseline + pad;

  Mask outline = s.outlineWidth > 0 ? dilate(m, s.outlineWidth) : m;
  const float fadeDist = 7.0f;
  if (s.shadowStrength > 0) {
    // The shadow offset is cut to whole pixels here, so 2.8 moves it by 2.
    Mask sh = blur(shifted(outline, int(s.shadowDx), int(s.shadowDy)), s.shadowSigma);
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx) {
        float a = sh.at(xx, yy) * s.shadowStrength * clipFade(clip, ox + xx, oy + yy, fadeDist * 0.5f);
        c.blend(ox + xx, oy + yy, Color{0, 0, 0.01f}, a);
      }
  }
  if (s.glowSigma > 0) {
    Mask g = blur(dilate(m, 1.0f), s.glowSigma);
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx) {
        float a = clamp01(g.at(xx, yy) * s.glowStrength) * clipFade(clip, ox + xx, oy + yy, fadeDist);
        c.addLight(ox + xx, oy + yy, s.glow, a * 0.85f);
        c.blend(ox + xx, oy + yy, s.glow * 0.4f, a * 0.3f);
      }
  }
  // The outline mask also covers the letters; the face painted next hides its middle and leaves a
  // ring.
  paintMask(c, outline, ox, oy, s.outline);

  Mask height = blur(m, s.bevelSoftness);
  const float lx = -0.7071f, ly = -0.7071f;
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      float a = m.at(xx, yy);
      if (a <= 0) continue;
      float gx = height.get(xx + 1, yy) - height.get(xx - 1, yy);
      float gy = height.get(xx, yy + 1) - height.get(xx, yy - 1);
      // On a top edge the blurred height rises downwards, so gy > 0 and lit is positive.
      float lit = -(gx * lx + gy * ly);  // > 0 on edges that face the light
      // Descenders lie below the baseline and give values above 1, which is why the ramps run on
      // to 1.4.
      float tt = (yy + 0.5f - capTop) / (capBottom - capTop);
      Color col = s.face(tt);
      col = shade(col, 1.0f + s.bevel * lit);
      if (s.sheen > 0) col = mix(col, Color{1, 1, 1}, s.sheen * dm::exp(-((tt - 0.18f) * (tt - 0.18f)) / 0.006f));
      c.blend(ox + xx, oy + yy, {clamp01(col.r), clamp01(col.g), clamp01(col.b)}, a);
    }
}

}  // namespace assetgen::art
