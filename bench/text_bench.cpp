// What the game's text costs per frame: the information panel (14 strings, each drawn twice for its
// shadow), the pause hint, and a wave text drawn one character at a time; and what making the four
// fonts costs once at start-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/common/text.h"

namespace {

using platform::ColorRef;
using platform::Font;
using platform::FontQuality;
using platform::FontRequest;

const FontRequest kBoldItalic{"Times New Roman", 15, 8, 600, true, false, FontQuality::Proof};
const FontRequest kUnderlined{"Times New Roman", 16, 9, 0, false, true, FontQuality::Proof};
const FontRequest kSmall{"Times New Roman", 15, 8, 0, false, false, FontQuality::Proof};
const FontRequest kLarge{"Times New Roman", 25, 11, 0, false, false, FontQuality::Proof};

// Constructing one makes all four fonts through the member initializers, and destroying it frees
// them.
struct Fonts {
  std::unique_ptr<Font> boldItalic = platform::createFont(kBoldItalic);
  std::unique_ptr<Font> underlined = platform::createFont(kUnderlined);
  std::unique_ptr<Font> small = platform::createFont(kSmall);
  std::unique_ptr<Font> large = platform::createFont(kLarge);
};

// Built on the first call and kept for the rest of the run. The drawing benchmarks call it before
// their loops, so making the fonts stays out of their timings.
const Fonts& fonts() {
  static const Fonts f;
  return f;
}

// The text is only a view, so its characters must outlive the entry; string literals do.
struct Placed {
  int x, y;
  std::string_view text;
};

struct BackBuffer {
  std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(800 * 600, 0x0008);
  // The view points into pixels, so it is good only while the buffer lives and the vector is not
  // resized.
  platform::PixelView565 view() { return {pixels.data(), 800, 600, 800}; }
};

// All shadows go down before any face, so the shadow of one text never covers the face of another.
// A text at (650, 315) gets its shadow at (653, 318).
void shadowed(platform::PixelView565 view, const Font* font, const std::vector<Placed>& texts, ColorRef face) {
  for (const auto& t : texts) platform::drawText(view, font, t.x + 3, t.y + 3, t.text, 0);
  for (const auto& t : texts) platform::drawText(view, font, t.x, t.y, t.text, face);
}

void BM_InfoPanel(benchmark::State& state) {
  const Fonts& f = fonts();
  BackBuffer buffer;
  const std::vector<Placed> headings{{650, 315, "Game info:"}, {650, 440, "Music info:"}};
  const std::vector<Placed> labels{{630, 350, "Difficulty:"}, {630, 370, "Your place: "}, {630, 390, "FPS: "},
                                   {630, 470, "Type:"},       {630, 490, "Artist:"},      {630, 510, "Song:"}};
  const std::vector<Placed> values{{710, 350, "normal"}, {730, 370, "11"},     {690, 390, "60"},
                                   {680, 470, "MIDI"},   {680, 490, "Artist"}, {680, 510, "Song title"}};
  for (auto _ : state) {
    shadowed(buffer.view(), f.underlined.get(), headings, 0xD2D2D2);
    shadowed(buffer.view(), f.small.get(), labels, 0xC8C8C8);
    shadowed(buffer.view(), f.boldItalic.get(), values, 0xE6C8C8);
    // Together with the clobber below, this makes the pixel writes count as seen; without it the
    // compiler could drop them.
    benchmark::DoNotOptimize(buffer.pixels.data());
    benchmark::ClobberMemory();
  }
  // 2 headings, 6 labels and 6 values make 14 texts, each drawn twice. Keep 28 in step with the
  // lists.
  state.SetItemsProcessed(state.iterations() * 28);  // strings drawn
}
BENCHMARK(BM_InfoPanel);

void BM_PauseOverlay(benchmark::State& state) {
  const Fonts& f = fonts();
  BackBuffer buffer;
  for (auto _ : state) {
    // The braced lists become new vectors on every pass, so building them is timed too, unlike the
    // lists of BM_InfoPanel.
    shadowed(buffer.view(), f.large.get(), {{432, 54, "Pause"}}, 0xC8C8C8);
    shadowed(buffer.view(), f.small.get(),
             {{347, 434, "Press Esc or right mouse button"}, {387, 454, "to resume game"}}, 0xC8C8C8);
    benchmark::DoNotOptimize(buffer.pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PauseOverlay);

void BM_WaveText(benchmark::State& state) {
  const Fonts& f = fonts();
  BackBuffer buffer;
  const std::string_view text = "Mega Bonus +200";
  int age = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int x = 315 + 20 * static_cast<int>(i);
      // The age moves the wave about 10 degrees a pass, converted to radians; the 20 per character
      // is added as radians. y stays within 67 to 73: at age 0 the second character gets 70 + 3 *
      // sin(20), cut to 72.
      const int y = static_cast<int>(70 + 3 * std::sin(age * 10 / 57.32484f + 20 * static_cast<int>(i)));
      platform::drawText(buffer.view(), f.large.get(), x + 3, y + 3, text.substr(i, 1), 0);
      platform::drawText(buffer.view(), f.large.get(), x, y, text.substr(i, 1), 0xC8C8C8);
    }
    ++age;
    benchmark::DoNotOptimize(buffer.pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WaveText);

void BM_CreateGameFonts(benchmark::State& state) {
  for (auto _ : state) {
    // A new set each pass instead of fonts(), so both making and freeing the four fonts are timed.
    Fonts f;
    benchmark::DoNotOptimize(f.small.get());
  }
}
BENCHMARK(BM_CreateGameFonts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
