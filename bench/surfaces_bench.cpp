// Blit and screenshot speed: a keyed 30 x 30 tile (what the well, the particles and the menu
// draw hundreds of times a frame), the full-screen opaque background blit that starts each frame,
// encoding one 800 x 600 screenshot, and packing a picture at rest and unpacking it for its next use.
#include <benchmark/benchmark.h>

#include "platform/common/png.h"
#include "platform/common/surface.h"

namespace platform {
namespace {

// A 30 x 30 tile whose outer ring and a diagonal band are the key, as a bevelled gem's corners are.
Surface keyedTile() {
  Surface tile(30, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool key = x < 2 || y < 2 || x > 27 || y > 27 || (x + y) % 11 == 0;
      tile.row(y)[x] = key ? 0x0000 : static_cast<std::uint16_t>(0x8000 + x * 64 + y);
    }
  tile.setColorKey(0x0000);
  return tile;
}

Surface screen() {
  Surface s(800, 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) s.row(y)[x] = static_cast<std::uint16_t>(x * 37 + y * 101);
  return s;
}

void KeyedTile30(benchmark::State& state) {
  Surface dst = screen();
  const Surface tile = keyedTile();
  int i = 0;
  for (auto _ : state) {
    const int c = i % 10, r = (i / 10) % 17;
    benchmark::DoNotOptimize(blitFast(dst, 307 + 30 * c, 56 + 30 * r, tile, {0, 0, 30, 30}, true));
    ++i;
  }
  benchmark::ClobberMemory();
  state.SetItemsProcessed(state.iterations() * 900);
}
BENCHMARK(KeyedTile30);

void OpaqueFullScreen(benchmark::State& state) {
  Surface dst(800, 600);
  const Surface background = screen();
  for (auto _ : state) {
    benchmark::DoNotOptimize(blitFast(dst, 0, 0, background, {0, 0, 800, 600}, false));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 800 * 600 * 2);
}
BENCHMARK(OpaqueFullScreen);

void KeyedFullScreen(benchmark::State& state) {
  Surface dst(800, 600);
  Surface overlay = screen();
  overlay.setColorKey(overlay.row(0)[0]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(blitFast(dst, 0, 0, overlay, {0, 0, 800, 600}, true));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 800 * 600 * 2);
}
BENCHMARK(KeyedFullScreen);

void ScreenshotPng(benchmark::State& state) {
  Surface s(800, 600);
  // A frame-like picture: flat background, a tiled well, a gradient panel.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      s.row(y)[x] = x >= 307 && x < 607 ? static_cast<std::uint16_t>(((x / 30 + y / 30) % 7) * 0x1234)
                                        : static_cast<std::uint16_t>(y / 20);
  for (auto _ : state) {
    const std::vector<std::uint8_t> rgb = surfaceToRgb(s);
    benchmark::DoNotOptimize(encodePng(800, 600, rgb));
  }
}
BENCHMARK(ScreenshotPng)->Unit(benchmark::kMillisecond);

// A picture with the grain of a photograph: neighbouring pixels near each other, never equal runs.
Surface photograph(int width, int height) {
  Surface s(width, height);
  std::uint32_t seed = 7;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const unsigned shade = (x / 3 + y / 2 + (seed >> 28)) & 0x1F;
      s.row(y)[x] = static_cast<std::uint16_t>(shade << 11 | (shade * 2) << 5 | (31 - shade));
    }
  return s;
}

// One pack and the unpack of its next use.
void PackAndUnpack(benchmark::State& state) {
  Surface picture = photograph(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    picture.pack();
    benchmark::DoNotOptimize(picture.row(0)[0]);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1) * 2);
}
BENCHMARK(PackAndUnpack)->Args({800, 600})->Args({190, 108})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace platform

BENCHMARK_MAIN();
