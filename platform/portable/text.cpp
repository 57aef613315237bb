// Text for a build without FreeType and fontconfig: no face is ever found, so every font request
// is answered with none and the game draws no text. The game's records never depend on the text
// it draws, so a replay reaches the same end as on a build that draws it.
#include "platform/common/text.h"

namespace platform {

std::unique_ptr<Font> createFont(const FontRequest& /*request*/, std::string* error, bool /*glyphsLater*/) {
  if (error) *error = "this build draws no text";
  return nullptr;
}

std::unique_ptr<Font> createFontFromFile(const std::string& /*file*/, int /*index*/, const FontRequest& /*request*/,
                                         std::string* error) {
  if (error) *error = "this build draws no text";
  return nullptr;
}

void setGlyphsAtFirstUse(bool /*later*/) {}

const Font* openFont(const FontRequest& /*request*/) { return nullptr; }

void fontsMade() {}

}  // namespace platform
