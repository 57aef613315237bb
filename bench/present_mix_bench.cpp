// Below the game's drawing and sound: a full-screen background blit and sprites, recorded with
// the row signatures they leave and carried out for the rows that changed, the changed rows converted and scaled into a
// 1920 x 1080 window, and the limiter on quiet and on loud blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/common/limiter.h"
#include "platform/common/surface.h"
#include "platform/sdl/letterbox.h"

namespace {

platform::Surface noisePicture(int w, int h, uint32_t seed = 1) {
  platform::Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.row(y)[x] = static_cast<uint16_t>((seed = seed * 1103515245u + 12345u) >> 16);
  s.touchRows(0, h);
  return s;
}

// The frame's opening step: the whole background, each row's signature started afresh, and the
// buffer brought up to date as a flip does. Over a buffer that holds the same frame (arg 0) no
// row is copied; with a background that differs every frame (arg 1) every row is.
void BackgroundBlit(benchmark::State& state) {
  const platform::Surface backgrounds[2] = {noisePicture(800, 600, 1), noisePicture(800, 600, 2)};
  const bool changing = state.range(0) != 0;
  platform::Surface back(800, 600);
  int frame = 0;
  for (auto _ : state) {
    platform::blitFast(back, 0, 0, backgrounds[changing ? frame++ & 1 : 0], {0, 0, 800, 600}, false);
    back.flush();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BackgroundBlit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Forty keyed 30 x 30 sprites, as the cells of a well, over the background, and the buffer
// brought up to date: the same cells every frame (arg 0, nothing copied) or cells that move
// down a row every frame (arg 1, their rows copied).
void KeyedSprites(benchmark::State& state) {
  platform::Surface sprites = noisePicture(300, 30);
  sprites.setColorKey(0);
  const platform::Surface background = noisePicture(800, 600, 3);
  const bool moving = state.range(0) != 0;
  platform::Surface back(800, 600);
  int frame = 0;
  for (auto _ : state) {
    const int drop = moving ? frame++ % 30 : 0;
    platform::blitFast(back, 0, 0, background, {0, 0, 800, 600}, false);
    for (int i = 0; i < 40; ++i)
      platform::blitFast(back, 307 + 30 * (i % 10), 56 + drop + 30 * (i / 10), sprites,
                         {30 * (i % 10), 0, 30 * (i % 10) + 30, 30}, true);
    back.flush();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(KeyedSprites)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Rows of the picture into the window: all of them, or a band of 100 (a piece falling).
void ConvertAndScale(benchmark::State& state) {
  const platform::Surface picture = noisePicture(800, 600);
  std::vector<uint32_t> window(1920 * 1080);
  const sdl::PictureRect r = sdl::pictureRect(1920, 1080);
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    sdl::scaleToXrgb8888(picture.row(0), 800, window.data(), 1920 * 4, r, 200, 200 + rows);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * rows * 800);
}
BENCHMARK(ConvertAndScale)->Arg(400)->Arg(100)->Unit(benchmark::kMicrosecond);

// One mixer chunk through the limiter: under the ceiling (it passes the samples on), and a blast
// twice over full scale (it shapes the gain).
void LimitChunk(benchmark::State& state) {
  const double amplitude = static_cast<double>(state.range(0));
  std::vector<int32_t> in(2 * platform::Limiter::kMaxFrames);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<int32_t>(amplitude * std::sin(0.01 * static_cast<double>(i)));
  std::vector<int16_t> out(in.size());
  platform::Limiter limiter;
  for (auto _ : state) {
    limiter.run(in.data(), platform::Limiter::kMaxFrames, out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * platform::Limiter::kMaxFrames);
}
BENCHMARK(LimitChunk)->Arg(20000)->Arg(65000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
