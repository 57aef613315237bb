// Text as the game draws it: fonts made from a font request (platform/font.h: face, height, width,
// weight, italic, underline, quality), resolved
// through fontconfig and rasterised by FreeType, then drawn as transparent text into 16-bit RGB565
// pixel buffers.
//
// A font rasterises all 256 single-byte characters (Windows-1252) once, when it is created, and keeps
// them as small coverage maps with their advances; after that no FreeType or fontconfig call is made.
// Drawing a string is a loop of small alpha blits, cheap enough for dozens of strings (and the
// one-character-at-a-time wave text) every frame. A font made while the display draws no pixels
// leaves its characters to the first use of a glyph (most such fonts never draw). Fonts do not
// change once their characters are made.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"
#include "platform/pixels.h"

namespace platform {

// A plain view of RGB565 pixels (red in the top 5 bits): the game passes its surface's buffer.
// pitchInPixels is the distance from one row to the next, at least width.
struct PixelView565 {
  std::uint16_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitchInPixels = 0;
};

// The cell of a font, in pixels, as GetTextMetrics reports it.
struct FontMetrics {
  int height = 0;            // ascent + descent: the height of every line of text
  int ascent = 0;            // from the top of the cell down to the baseline
  int descent = 0;           // from the baseline down to the bottom of the cell
  int averageCharWidth = 0;  // the average width the font was scaled to
  int maxCharWidth = 0;      // the widest advance of the 256 characters
};

// Which face fontconfig chose for a request.
struct FontFace {
  std::string family;  // "Liberation Serif"
  std::string style;   // "Bold Italic"
  std::string file;    // the font file's path
  int index = 0;       // the face within that file
};

// The size of a string's cells, as GetTextExtentPoint32 reports it.
struct TextExtent {
  int width = 0;   // the sum of the characters' advances
  int height = 0;  // the font's cell height
};

class Font {
 public:
  const FontMetrics& metrics() const {
    makeGlyphs();
    return metrics_;
  }
  const FontFace& face() const { return face_; }
  bool underlined() const { return underlineThickness_ > 0; }

  // One rasterised character. left/top place the coverage map relative to the pen position at the
  // top-left corner of the character cell; coverage values run from 0 (untouched) to 32 (solid).
  struct Glyph {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
    std::uint32_t offset = 0;  // first coverage byte in coverage_
  };
  const Glyph& glyph(unsigned char c) const {
    makeGlyphs();
    return glyphs_[c];
  }
  const std::uint8_t* coverage(const Glyph& g) const {
    makeGlyphs();
    return coverage_.data() + g.offset;
  }
  // False while the characters wait for their first use.
  bool glyphsMade() const { return glyphsLater_ == nullptr; }

  // The underline rows relative to the cell top; thickness 0 when the font is not underlined.
  int underlineTop() const { return underlineTop_; }
  int underlineThickness() const { return underlineThickness_; }

 private:
  friend struct FontBuilder;
  friend struct FontData;
  void makeGlyphs() const {
    if (glyphsLater_) glyphsLater_(*this);
  }
  // Set while the characters, their coverage and the widest advance wait for their first use: it
  // makes them from request_ and the face, as they would have been made at once.
  mutable void (*glyphsLater_)(const Font&) = nullptr;
  FontRequest request_;
  mutable FontMetrics metrics_;
  FontFace face_;
  mutable std::array<Glyph, 256> glyphs_{};
  mutable std::vector<std::uint8_t> coverage_;
  int underlineTop_ = 0;
  int underlineThickness_ = 0;
};

// Fonts as data (font_data.cpp): a made font's cell, characters and coverage maps written out with
// the request that made it, and read back into the same font without FreeType or fontconfig. The
// web build ships the fonts the native build made, so its text is the desktop's to the pixel.
struct FontData {
  struct Entry {
    FontRequest request;
    std::unique_ptr<Font> font;
  };
  // Appends the font made for request to out (its characters are made first if they wait); a
  // list is a mark (the first 8 bytes) and its fonts.
  static void write(const FontRequest& request, const Font& font, std::vector<uint8_t>& out);
  // Every font in bytes, in order; false (error says where) when the bytes are not such a list.
  static bool read(std::span<const uint8_t> bytes, std::vector<Entry>& fonts, std::string& error);
  // Appends the font to the list in the file at path (QUORIX_FONT_DATA: every font the game opens).
  static void appendToFile(const char* path, const FontRequest& request, const Font& font);
  static bool sameRequest(const FontRequest& a, const FontRequest& b);
};

// Makes a font for the request: fontconfig resolves the family, weight and slant to a scalable face
// ("Times New Roman" to a metric-compatible face such as Liberation Serif), FreeType rasterises it.
// Null when no face can be found or loaded, or the size is outside 1 to 256 pixels; the reason is
// then written to *error when error is given.
// glyphsLater: the characters are made at the first use of a glyph instead (openFont asks for it
// while the display draws no pixels).
std::unique_ptr<Font> createFont(const FontRequest& request, std::string* error = nullptr, bool glyphsLater = false);

// Whether openFont leaves the characters to their first use: the display sets it while it draws
// no pixels.
void setGlyphsAtFirstUse(bool later);

// The same from a font file named directly, without fontconfig (index: the face within the file).
std::unique_ptr<Font> createFontFromFile(const std::string& file, int index, const FontRequest& request,
                                         std::string* error = nullptr);

// Draws text with its character cell's top-left corner at (x, y), as TextOut does with a transparent
// background: only the glyphs' pixels (and the underline of an underlined font) are touched, blended
// into what is there by their coverage, in colour. Clipped to the target. Each byte is one
// Windows-1252 character; nothing is interpreted (no line breaks, no tabs). Does nothing for a null
// font, an empty string or a target without pixels.
void drawText(PixelView565 target, const Font* font, int x, int y, std::string_view text, ColorRef colour);

// The width (sum of advances) and height (cell height) of text; {0, 0} for a null font, a width of
// 0 for an empty string.
TextExtent textExtent(const Font* font, std::string_view text);

}  // namespace platform
