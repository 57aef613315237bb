// Renders the game's texts in their fonts, colours and shadows onto a dark blue 800 x 600 picture
// and writes it as a binary PPM (first argument, default text_preview.ppm), for looking at.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/text.h"

namespace {

// Makes four fonts, blends the texts into one shared RGB565 buffer, then widens each pixel to 8
// bits per channel for the file. Texts are drawn straight over one another, so call order decides
// what ends up on top. The file is opened only after all drawing is done.
struct Placed {
  int x, y;
  const char* text;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace platform;
  const char* out = argc > 1 ? argv[1] : "text_preview.ppm";
  // A failed font is reported and returned as null. Since drawText draws nothing with a null font,
  // the picture is still written, just without those texts.
  auto make = [](int h, int w, int weight, bool italic, bool underline) {
    std::string error;
    auto font = createFont({"Times New Roman", h, w, weight, italic, underline, FontQuality::Proof}, &error);
    if (!font) std::fprintf(stderr, "%s\n", error.c_str());
    return font;
  };
  auto fontBoldItalic = make(15, 8, 600, true, false);
  auto fontUnderlined = make(16, 9, 0, false, true);
  auto fontSmall = make(15, 8, 0, false, false);
  auto fontLarge = make(25, 11, 0, false, false);

  std::vector<std::uint16_t> pixels(800 * 600, 0x0008);  // dark blue
  const PixelView565 view{pixels.data(), 800, 600, 800};
  // Two passes put every shadow of the list down before the first face, so no shadow can darken a
  // neighbouring text's letters.
  auto shadowed = [&](const Font* font, const std::vector<Placed>& texts, ColorRef face) {
    for (const auto& t : texts) drawText(view, font, t.x + 3, t.y + 3, t.text, 0);
    for (const auto& t : texts) drawText(view, font, t.x, t.y, t.text, face);
  };
  shadowed(fontUnderlined.get(), {{650, 315, "Game info:"}, {650, 440, "Music info:"}}, 0xD2D2D2);
  shadowed(fontSmall.get(),
           {{630, 350, "Difficulty:"},
            {630, 370, "Your place: "},
            {630, 390, "FPS: "},
            {630, 470, "Type:"},
            {630, 490, "Artist:"},
            {630, 510, "Song:"}},
           0xC8C8C8);
  // The low byte is red, so this is RGB(200, 200, 230), slightly bluer than the labels.
  shadowed(fontBoldItalic.get(),
           {{710, 350, "normal"},
            {730, 370, "11"},
            {690, 390, "60"},
            {680, 470, "MIDI"},
            {680, 490, "Artist"},
            {680, 510, "Song title"}},
           0xE6C8C8);
  shadowed(fontLarge.get(), {{432, 54, "Pause"}}, 0xC8C8C8);
  shadowed(fontSmall.get(), {{347, 434, "Press Esc or right mouse button"}, {387, 454, "to resume game"}}, 0xC8C8C8);
  // The wave texts, one character at a time (moved below "Pause" so they can be seen apart).
  auto wave = [&](const Font* font, int x, int y, int spacing, const char* text, int age) {
    for (int i = 0; text[i]; ++i) {
      const int cx = x + spacing * i;
      // The offset spacing * i counts as radians, so neighbours sit far apart on the sine. With y
      // 150, age 17 and spacing 14, character 0 lands at 150 and character 1 at 147.
      const int cy = static_cast<int>(y + 3 * std::sin(age * 10 / 57.32484f + spacing * i));
      drawText(view, font, cx + 3, cy + 3, std::string_view(text + i, 1), 0);
      drawText(view, font, cx, cy, std::string_view(text + i, 1), 0xC8C8C8);
    }
  };
  wave(fontSmall.get(), 310, 150, 14, "You on the first place !", 17);
  wave(fontLarge.get(), 390, 200, 20, "Level 2", 17);
  shadowed(fontSmall.get(),
           {{322, 300, "1"},
            {347, 300, "Player name"},
            {557, 300, "12345"},
            {317, 480, "10"},
            {347, 480, "Another one"},
            {557, 480, "100"}},
           0xC8C8C8);

  std::FILE* f = std::fopen(out, "wb");
  if (!f) return 1;
  std::fprintf(f, "P6\n800 600\n255\n");
  for (std::uint16_t p : pixels) {
    const unsigned r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    // Repeating the top bits in the low ones makes full intensity reach 255: 31 gives 248 | 7. The
    // text colour 0xCE59 becomes 206, 203, 206.
    const unsigned char rgb[3] = {static_cast<unsigned char>(r << 3 | r >> 2),
                                  static_cast<unsigned char>(g << 2 | g >> 4),
                                  static_cast<unsigned char>(b << 3 | b >> 2)};
    std::fwrite(rgb, 1, 3, f);
  }
  // Closing flushes buffered bytes, so a write that fails here gives exit status 1.
  return std::fclose(f) == 0 ? 0 : 1;
}
