/*
 * Picks a font file from fixed candidate lists and turns strings into coverage masks through
 * FreeType. A Font keeps one library and one face open for its lifetime, and its const methods set
 * the size on that face before loading glyphs. Calls may therefore come in any order, but they
 * share the face and its glyph slot, so one Font must not serve two threads at once. Pen positions
 * are 26.6 fixed point, 64 units to the pixel.
 */
#include "font.h"

#include <cmath>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace assetgen::gfx {

std::filesystem::path findFont(const std::vector<std::filesystem::path>& candidates, const std::string& what) {
  std::string tried;
  for (const auto& c : candidates) {
    // With an error code passed in, a path that cannot be examined counts as absent instead of
    // throwing, so the search goes on.
    std::error_code ec;
    if (std::filesystem::is_regular_file(c, ec)) return c;
    tried += (tried.empty() ? "" : ", ") + c.string();
  }
  throw std::runtime_error("no " + what + " font found (looked for " + tried +
                           "); install the Debian package fonts-liberation or fonts-dejavu-core");
}

std::filesystem::path serifBoldFont() {
  return findFont({"/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
                   "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
                   "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"},
                  "bold serif");
}

struct Font::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

Font::Font(const std::filesystem::path& file) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->lib)) throw std::runtime_error("FreeType could not start");
  if (FT_New_Face(impl_->lib, file.c_str(), 0, &impl_->face)) {
    // The destructor does not run for a constructor that throws, so the library is released by
    // hand.
    FT_Done_FreeType(impl_->lib);
    throw std::runtime_error("cannot read the font " + file.string());
  }
}

Font::~Font() {
  // The face goes first: closing the library also frees its faces, which would leave this handle
  // dangling.
  FT_Done_Face(impl_->face);
  FT_Done_FreeType(impl_->lib);
}

float Font::capHeight(float pixelSize) const {
  FT_Face face = impl_->face;
  // At 72 dpi a point is a pixel, so 27 pixels are passed as 1728; the width 0 means the same as
  // the height.
  FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(pixelSize * 64)), 72, 72);
  if (FT_Load_Char(face, 'H', FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return pixelSize * 0.66f;
  FT_BBox box;
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  return float(box.yMax) / 64.0f;
}

TextMask Font::render(const std::string& text, float pixelSize, float tracking) const {
  FT_Face face = impl_->face;
  FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(pixelSize * 64)), 72, 72);
  // Lay the run out first into a generous scratch mask, then crop to the ink.
  int pad = int(pixelSize) + 4;
  // Allows an em per character and two spare. Six letters at 27 with tracking 2 need 216 + 12,
  // plus a pad of 31 on both sides: 290.
  int scratchW = int(pixelSize * (text.size() + 2) + std::fabs(tracking) * text.size()) + 2 * pad;
  int scratchH = int(pixelSize * 2) + 2 * pad;
  Mask scratch(scratchW, scratchH);
  long baseline26 = long(pad + pixelSize * 1.2f) * 64, pen26 = long(pad) * 64;
  FT_UInt previous = 0;
  for (unsigned char ch : text) {
    FT_UInt index = FT_Get_Char_Index(face, ch);
    // Index 0 is the missing glyph and also marks the start of the run; neither is kerned.
    if (previous && index && FT_HAS_KERNING(face)) {
      FT_Vector k;
      FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &k);
      pen26 += k.x;
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) continue;
    FT_GlyphSlot slot = face->glyph;
    // Only the fraction of the pen shifts the outline; whole pixels go into ox. A pen at 100 is 1
    // pixel and 36/64.
    FT_Outline_Translate(&slot->outline, pen26 & 63, 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      int ox = int(pen26 >> 6) + slot->bitmap_left, oy = int(baseline26 >> 6) - slot->bitmap_top;
      for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x) {
          int sx = ox + int(x), sy = oy + int(y);
          if (sx < 0 || sy < 0 || sx >= scratchW || sy >= scratchH) continue;
          float v = bm.buffer[y * unsigned(bm.pitch) + x] / 255.0f;
          float& d = scratch.at(sx, sy);
          // Neighbouring letters may overlap, so their coverage adds up and is capped at full.
          d = std::min(1.0f, d + v);
        }
    }
    pen26 += slot->advance.x + long(std::lround(tracking * 64));
    previous = index;
  }
  int x0 = scratchW, y0 = scratchH, x1 = -1, y1 = -1;
  for (int y = 0; y < scratchH; ++y)
    for (int x = 0; x < scratchW; ++x)
      if (scratch.at(x, y) > 0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  TextMask out;
  // The loop adds tracking after the last letter too, so one is taken off again.
  out.advance = float(pen26 - long(pad) * 64) / 64.0f - tracking;
  // x1 is still -1 when nothing was inked, as with spaces; the advance is kept.
  if (x1 < 0) {
    out.mask = Mask(1, 1);
    return out;
  }
  out.mask = Mask(x1 - x0 + 1, y1 - y0 + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.mask.at(x - x0, y - y0) = scratch.at(x, y);
  // Negative when the ink begins right of the pen: with pad 31 and x0 33 it is -2.
  out.originX = float(pad - x0);
  out.baseline = float((baseline26 >> 6) - y0);
  return out;
}

}  // namespace assetgen::gfx
