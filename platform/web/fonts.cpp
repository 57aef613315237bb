// Fonts in the page: the native build wrote every font the game opens, made by its FreeType, into
// data/fonts.bin; a request is answered with the font made for the same request, so the page's
// text is the desktop's to the pixel. A request the data does not hold gets no font, which draws
// nothing, as a machine without the face would.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/mixer.h"
#include "platform/common/text.h"

namespace platform {
namespace {

constexpr const char* kFontData = "data\\fonts.bin";

std::vector<FontData::Entry>& fonts() {
  static auto* list = [] {
    auto* made = new std::vector<FontData::Entry>;
    const auto bytes = readWholeFile(kFontData, 64u << 20);
    std::string error;
    if (!bytes || !FontData::read(*bytes, *made, error))
      std::fprintf(stderr, "quorix: no fonts (%s)\n", bytes ? error.c_str() : "data/fonts.bin is missing");
    return made;
  }();
  return *list;
}

const Font* fontFor(const FontRequest& request) {
  for (const FontData::Entry& e : fonts())
    if (FontData::sameRequest(e.request, request)) return e.font.get();
  return nullptr;
}

}  // namespace

std::unique_ptr<Font> createFont(const FontRequest& request, std::string* error, bool) {
  if (const Font* font = fontFor(request)) return std::make_unique<Font>(*font);
  if (error) *error = "no font for '" + request.faceName + "' at this size in the page's data";
  return nullptr;
}

std::unique_ptr<Font> createFontFromFile(const std::string&, int, const FontRequest& request, std::string* error) {
  return createFont(request, error, false);
}

void setGlyphsAtFirstUse(bool) {}

const Font* openFont(const FontRequest& request) { return fontFor(request); }

void fontsMade() {}

}  // namespace platform
