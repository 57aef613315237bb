// Fonts as the game asks for them: a face name, a height and width in pixels, a weight, italic,
// underline and a quality, sized by the cell or the em as the height's sign says. The drawing of
// text with a font goes through a surface's device context (platform/display.h).
#pragma once
#include <string>

namespace platform {

// A font ready to draw with; immutable once made.
class Font;

// Weights a font request may name (any value 1 to 1000 is accepted; 0 means normal).
inline constexpr int kFontWeightDontCare = 0;
inline constexpr int kFontWeightNormal = 400;
inline constexpr int kFontWeightSemiBold = 600;
inline constexpr int kFontWeightBold = 700;

// Output qualities as CreateFont numbers them. Every quality is drawn anti-aliased except
// NonAntialiased, which gives one-bit glyphs.
enum class FontQuality : int {
  Default = 0,
  Draft = 1,
  Proof = 2,
  NonAntialiased = 3,
  Antialiased = 4,
  ClearType = 5,
};

// What shapes the glyphs of a font; nothing else of a font (its slant of the baseline, strike-out,
// character set, pitch) plays a part in what the game draws.
struct FontRequest {
  std::string faceName;  // a family name such as "Times New Roman"; fontconfig picks the face
  // Positive: the cell height in pixels (ascent + descent). Negative: the character (em) height.
  // Zero: the default, an em of 16 pixels.
  int height = 0;
  // The average character width in pixels, the font being stretched or squeezed horizontally to
  // match; 0 keeps the face's natural proportions. The sign is ignored.
  int width = 0;
  int weight = kFontWeightDontCare;  // 1 to 1000; 0 is normal (400)
  bool italic = false;
  bool underline = false;
  FontQuality quality = FontQuality::Default;
};

// Makes a font for the request, kept until the program ends (the game never deletes a font).
// Null when no face can be found or loaded, or the size is outside 1 to 256 pixels.
const Font* openFont(const FontRequest& request);

// The game has made its fonts: what made them (the font libraries, their configuration and
// caches) may go. A font made after this brings it back for as long as it takes.
void fontsMade();

}  // namespace platform
