// Styled lettering: a FreeType text mask painted with a vertical colour ramp,
// an embossed bevel lit from the top left, a dark outline, a soft drop shadow and
// an optional glow. Used by the menu words, the panel labels and the titles.
#pragma once
#include "canvas.h"
#include "font.h"
#include "shapes.h"

namespace assetgen::art {

struct LetterStyle {
  gfx::Ramp face;  // t = 0 at the top of the capitals, 1 at the baseline
  gfx::Color outline{};
  float outlineWidth = 1.5f;
  float bevel = 0.8f;
  float bevelSoftness = 1.0f;
  gfx::Color glow{};
  float glowSigma = 0;  // no glow when 0
  float glowStrength = 0;
  float shadowDx = 2, shadowDy = 2, shadowSigma = 1.2f, shadowStrength = 0.7f;
  float sheen = 0;  // a bright streak along the upper third
};

LetterStyle goldStyle(float size);
LetterStyle goldHighlightStyle(float size);  // brighter, cyan-white glow
LetterStyle silverStyle(float size);

// Paints the text with the left of its ink at x and its baseline at baselineY.
// Glow and shadow fade out before the edges of clip (when given) so a keyed
// picture keeps a transparent border.
void paintText(gfx::Canvas& c, const gfx::TextMask& t, float capHeight, int x, int baselineY, const LetterStyle& s,
               const gfx::Rect* clip = nullptr);

}  // namespace assetgen::art
