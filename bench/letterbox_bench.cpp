// What a present costs on the framebuffer path: converting and scaling the 800 x 600 RGB565
// picture into the window's 32-bit pixels, whole or as a band of changed rows. Run by hand.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/sdl/letterbox.h"

namespace {

void convertAndScale(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint16_t> picture(800 * 600);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  std::vector<uint32_t> window(static_cast<size_t>(w) * h);
  const sdl::PictureRect r = sdl::pictureRect(w, h);
  const int rows = static_cast<int>(state.range(2));
  for (auto _ : state) {
    sdl::scaleToXrgb8888(picture.data(), 800, window.data(), w * 4, r, 0, rows);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * rows * 800);
}

// Window sizes: the game's own, 16:9 at 720 and 1080 lines, Xvfb's default 5:4; whole pictures
// and a band of 100 rows (a piece falling, a menu highlight).
BENCHMARK(convertAndScale)
    ->Args({800, 600, 600})
    ->Args({1280, 720, 600})
    ->Args({1280, 1024, 600})
    ->Args({1920, 1080, 600})
    ->Args({1280, 720, 100})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
