// The fonts, from the parameters of the game's CreateFont calls: "Times New Roman" at proof
// quality, resolved to whatever metric-compatible face the machine has.
#include "render/fonts.h"

#include <iterator>

const platform::Font* fontBoldItalic = nullptr;
const platform::Font* fontUnderlined = nullptr;
const platform::Font* fontSmall = nullptr;
const platform::Font* fontLarge = nullptr;

namespace {

struct FontRow {
  const platform::Font** font;
  int height, width, weight;
  bool italic, underline;
};

constexpr FontRow fontTable[] = {
    {&fontBoldItalic, 15, 8, 600, true, false},
    {&fontUnderlined, 16, 9, 0, false, true},
    {&fontSmall, 15, 8, 0, false, false},
    {&fontLarge, 25, 11, 0, false, false},
};

}  // namespace

void createFonts() {
  for (const FontRow& row : fontTable) {
    if (*row.font) continue;  // made once
    *row.font = platform::openFont({"Times New Roman", row.height, row.width, row.weight, row.italic, row.underline,
                                    platform::FontQuality::Proof});
  }
  platform::fontsMade();
}

const platform::Font* fontFor(FontId id) {
  switch (id) {
    case FontId::BoldItalic: return fontBoldItalic;
    case FontId::Underlined: return fontUnderlined;
    case FontId::Small: return fontSmall;
    case FontId::Large: return fontLarge;
  }
  return nullptr;
}
