// The journal container with an event stream shaped like ordinary play: at 60 frames a second
// each frame asks for the tick (16 or 17 ms on), the message queue (empty), the keyboard (no
// change), the pointer (not moved) and a flip; a key or a click every half second or so, a
// pointer move now and then. QUORIX_BENCH_JOURNAL=FILE also reads a journal the game recorded.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "journal/format.h"

namespace {

constexpr int kFramesPerMinute = 60 * 60;

// One frame's events, in the shape of the recording layer's varint stream.
void frameEvents(std::mt19937& random, std::vector<uint8_t>& out) {
  out.clear();
  out.insert(out.end(), {1, uint8_t(16 + random() % 2)});  // tick change
  out.insert(out.end(), {5, 0});                           // peek: nothing
  out.insert(out.end(), {13, 0});                          // keyboard: nothing changed
  if (random() % 20 == 0) {
    out.insert(out.end(), {11, uint8_t(random() % 128), 3, uint8_t(random() % 128), 2});
  } else {
    out.push_back(12);  // pointer where it was
  }
  if (random() % 30 == 0) {  // a key down and up, the keyboard bytes that changed
    uint8_t key = uint8_t(random() % 100);
    out.insert(out.end(), {5, 1, 6, 0x01, key, 1, 5, 1, 6, 0x02, key, 1, 13, 1, key, 0x80});
  }
  out.insert(out.end(), {17, 16, 0});  // flip: done
}

std::string tempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

// Writes `minutes` of play, one block every two seconds as the writer makes them in real play
// (its own timing replaced by frames).
std::vector<uint8_t> recordPlay(int minutes, uint32_t seed) {
  std::string path = tempPath("bench-journal-");
  std::mt19937 random(seed);
  {
    journal::Writer::Options o;
    o.blockTime = std::chrono::hours(1);
    o.blockBytes = 1;
    journal::Writer w(o);
    std::string error;
    if (!w.open(path, error)) std::abort();
    std::vector<uint8_t> frame, second;
    for (uint32_t f = 1; f <= uint32_t(minutes * kFramesPerMinute); ++f) {
      frameEvents(random, frame);
      second.insert(second.end(), frame.begin(), frame.end());
      if (f % 120 == 0) {
        w.append(second.data(), second.size());
        w.endFrame(f);
        second.clear();
      }
    }
    w.close();
  }
  std::vector<uint8_t> bytes;
  std::string error;
  journal::readFile(path, bytes, error);
  std::filesystem::remove(path);
  return bytes;
}

void JournalSizePerMinute(benchmark::State& state) {
  const int minutes = int(state.range(0));
  std::vector<uint8_t> bytes;
  for (auto _ : state) bytes = recordPlay(minutes, 7);
  auto r = journal::readJournal(bytes.data(), bytes.size());
  state.counters["file_bytes"] = double(bytes.size());
  state.counters["bytes_per_minute"] = double(bytes.size()) / minutes;
  state.counters["events_per_minute"] = double(r.events.size()) / minutes;
}
BENCHMARK(JournalSizePerMinute)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

// The game thread's share: append one frame's events and end the frame.
void WriterAppendFrame(benchmark::State& state) {
  std::string path = tempPath("bench-writer-");
  journal::Writer w;
  std::string error;
  if (!w.open(path, error)) std::abort();
  std::mt19937 random(3);
  std::vector<uint8_t> frame;
  frameEvents(random, frame);
  uint32_t f = 0;
  for (auto _ : state) {
    w.append(frame.data(), frame.size());
    w.endFrame(++f);
  }
  w.close();
  std::filesystem::remove(path);
}
BENCHMARK(WriterAppendFrame);

void ReadJournal(const std::vector<uint8_t>& bytes, benchmark::State& state) {
  size_t events = 0;
  journal::ReadOptions options;
  options.anyRulesBuild = true;  // a journal recorded before the core last changed reads as well
  for (auto _ : state) {
    auto r = journal::readJournal(bytes.data(), bytes.size(), options);
    if (!r.ok) state.SkipWithError(r.error.c_str());
    events = r.events.size();
    benchmark::DoNotOptimize(r.events.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["event_bytes"] = double(events);
}

void ReadTenMinutes(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = recordPlay(10, 11);
  ReadJournal(bytes, state);
}
BENCHMARK(ReadTenMinutes)->Unit(benchmark::kMicrosecond);

void ReadRecorded(benchmark::State& state) {
  const char* path = std::getenv("QUORIX_BENCH_JOURNAL");
  std::vector<uint8_t> bytes;
  std::string error;
  if (path == nullptr || !journal::readFile(path, bytes, error)) {
    state.SkipWithError("set QUORIX_BENCH_JOURNAL to a journal file");
    for (auto _ : state) {
    }
    return;
  }
  ReadJournal(bytes, state);
}
BENCHMARK(ReadRecorded)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
