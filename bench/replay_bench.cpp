// Recording and playback costs: what recording adds to a frame (the seam's answers of one frame of play,
// written through the journal writer, whose compression runs on its own thread and is counted
// here with the process's CPU time), and the headless replay of ten minutes of play as the
// verifier runs it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "bench/display_setup.h"
#include "journal/format.h"
#include "journal/verify.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/headless/headless.h"
#include "platform/journal/backend.h"
#include "platform/journal/seam.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/midi.h"
#include "platform/window.h"

namespace fs = std::filesystem;

namespace {

void setUpOnce() {
  if (!benchsetup::openDisplayOnce()) return;
  platform::createKeyboardDevice();
  platform::claimKeyboard();
  // The frame's pixels are the same work either way; only the seam's is measured.
  platform::backend::setDrawing(false);
}

// The seam's traffic of one frame of ordinary play: the loop finds no message, the frame reads
// the clock, its tick the cursor, the music time and the keys, the panel the time of day, and the
// frame is shown; now and then a key changes.
void oneFrame(int frame) {
  headless::advance(16 + frame % 2);
  platform::peekMessage();
  platform::tickCount();
  int x, y;
  platform::getCursorPos(x, y);
  platform::midiMusicTime();
  uint8_t keys[256];
  if (frame % 40 == 0) headless::setKeyDown(scan::Left, frame % 80 == 0);
  platform::readKeyboardState(keys);
  platform::localTime();
  platform::flipPrimary();
}

void BM_FrameLive(benchmark::State& state) {
  setUpOnce();
  int frame = 0;
  for (auto _ : state) oneFrame(frame++);
}
BENCHMARK(BM_FrameLive)->MeasureProcessCPUTime();

struct WriterSink : seam::Sink {
  journal::Writer& writer;
  explicit WriterSink(journal::Writer& w) : writer(w) {}
  void append(const void* data, size_t size) override { writer.append(data, size); }
  void endFrame(uint32_t frame) override { writer.endFrame(frame); }
};

void BM_FrameRecorded(benchmark::State& state) {
  setUpOnce();
  const fs::path path = fs::temp_directory_path() / ("quorix-bench-" + std::to_string(getpid()) + ".qrj");
  journal::Writer writer;
  std::string error;
  if (!writer.open(path.string(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  WriterSink sink(writer);
  seam::startRecording(sink);
  int frame = 0;
  for (auto _ : state) oneFrame(frame++);
  seam::finishRecording();
  writer.close();
  state.counters["bytes_per_frame"] = static_cast<double>(fs::file_size(path)) / frame;
  fs::remove(path);
}
BENCHMARK(BM_FrameRecorded)->MeasureProcessCPUTime();

// Ten minutes of play recorded by game-script: a game started, keys pressed at random every
// few frames, games ending and new ones started, the menu opened and closed.
struct TenMinutes {
  fs::path folder;
  std::vector<uint8_t> journal;
  std::string error;
};

const TenMinutes& tenMinutes() {
  static TenMinutes t = [] {
    TenMinutes made;
    made.folder = fs::temp_directory_path() / ("quorix-bench-" + std::to_string(getpid()));
    fs::create_directories(made.folder);
    for (const auto& entry : fs::directory_iterator(STAGE_DIR))
      if (entry.path().filename() != "game")
        fs::copy(entry.path(), made.folder / entry.path().filename(), fs::copy_options::recursive);
    std::mt19937 random(7);
    std::string script = "wait 200\nkey press RETURN\n";
    const char* keys[] = {"LEFT", "RIGHT", "UP", "SPACE", "DOWN", "LEFT", "RIGHT"};
    for (int ms = 0; ms < 600000;) {
      const int wait = 30 + static_cast<int>(random() % 300);
      script += std::string("key press ") + keys[random() % 7] + "\nwait " + std::to_string(wait) + "\n";
      if (random() % 200 == 0) script += "key press RETURN\nwait 100\nkey press RETURN\n";
      ms += wait;
    }
    std::ofstream(made.folder / "ten.txt") << script;
    const std::string command = "'" GAME_SCRIPT "' --dir '" + made.folder.string() + "' --record '" +
                                (made.folder / "ten.qrj").string() + "' '" + (made.folder / "ten.txt").string() +
                                "' > /dev/null";
    if (std::system(command.c_str()) != 0) made.error = "game-script failed";
    std::ifstream file(made.folder / "ten.qrj", std::ios::binary);
    made.journal.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return made;
  }();
  return t;
}

// CPU seconds of this process and of its children that ended and were waited for.
double cpuWithChildren() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// Wall time per verification, and as cpu_ms the CPU it cost: the caller's and the replay child's.
void BM_VerifyTenMinutes(benchmark::State& state) {
  const TenMinutes& t = tenMinutes();
  if (!t.error.empty() || t.journal.empty()) {
    state.SkipWithError("no journal");
    return;
  }
  journal::setVerifyGameFolder(t.folder.string());
  size_t games = 0;
  const double cpuBefore = cpuWithChildren();
  for (auto _ : state) {
    const journal::VerifyResult r = journal::verifyJournal(t.journal.data(), t.journal.size(), 60);
    if (!r.ok) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    games = r.games.size();
  }
  state.counters["cpu_ms"] = (cpuWithChildren() - cpuBefore) * 1e3 / static_cast<double>(state.iterations());
  state.counters["journal_bytes"] = static_cast<double>(t.journal.size());
  state.counters["games"] = static_cast<double>(games);
}
BENCHMARK(BM_VerifyTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
