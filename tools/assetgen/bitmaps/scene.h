// The full-screen pictures: the play-screen background with its framed areas,
// the title (loading) picture and the farewell picture; plus the sky, frame and
// glass painters they share with the launcher banner.
#pragma once
#include "canvas.h"
#include "font.h"
#include "shapes.h"

namespace assetgen::art {

// Midnight-blue sky with nebula haze and a sparse star field.
gfx::Canvas sky(int w, int h, uint32_t seed, float nebula);
// A bevelled dark-metal frame with thin gold trims between two rounded rectangles.
void paintFrame(gfx::Canvas& c, const gfx::Rect& outer, float outerRadius, const gfx::Rect& inner, float innerRadius);
// Dark glass filling r (rounded), letting a little of what is behind show through.
void paintGlass(gfx::Canvas& c, const gfx::Rect& r, float radius, gfx::Color tint, float seeThrough);
// A window: glass with a frame of the given width around it.
void paintWindow(gfx::Canvas& c, const gfx::Rect& glass, float frameWidth, gfx::Color tint, float seeThrough);
// Gold capitals centred on cx with their baseline at y.
void paintLabel(gfx::Canvas& c, const gfx::Font& f, const char* text, float size, int cx, int baselineY);

gfx::Canvas backgroundArt(const gfx::Font& serif);
gfx::Canvas titleArt(const gfx::Font& serif);
gfx::Canvas farewellArt(const gfx::Font& serif);

}  // namespace assetgen::art
