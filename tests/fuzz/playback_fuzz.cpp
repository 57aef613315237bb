// Event playback on any event stream, as the score service replays journals uploaded by anyone:
// the input is the events a journal's blocks hold (past every checksum, as a journal whose
// checksums were made right would bring them), played through the recording layer and the core,
// headless, without pixels or sound. Every input is refused, ends early or plays to the game's
// quit; none may crash, leak or run away.
//
// The game's data files come from the game folder QUORIX_FUZZ_GAME names (a built stage folder:
// the fuzz build makes none of its own). Seeds are real runs: with QUORIX_FUZZ_SEED_JOURNALS naming
// a folder of journals and QUORIX_FUZZ_SEED_EVENTS a corpus folder, the start-up writes each
// journal's events there as a seed (scripts/fuzz.sh records the journals first).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "journal/format.h"
#include "journal/playback.h"
#include "shell/report.h"

namespace {

void writeSeeds(const char* journals, const char* out) {
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  for (const auto& entry : std::filesystem::directory_iterator(journals, ec)) {
    if (entry.path().extension() != ".qrj") continue;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!journal::readFile(entry.path().string(), bytes, error)) continue;
    const journal::ReadResult r = journal::readJournal(bytes.data(), bytes.size());
    if (!r.ok) {
      std::fprintf(stderr, "playback fuzz: seed %s: %s\n", entry.path().c_str(), r.error.c_str());
      continue;
    }
    std::ofstream(std::filesystem::path(out) / (entry.path().stem().string() + ".events"), std::ios::binary)
        .write(reinterpret_cast<const char*>(r.events.data()), static_cast<std::streamsize>(r.events.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* game = std::getenv("QUORIX_FUZZ_GAME");
  if (game == nullptr || chdir(game) != 0) {
    std::fprintf(stderr, "playback fuzz: QUORIX_FUZZ_GAME must name a game folder\n");
    std::abort();
  }
  const char* journals = std::getenv("QUORIX_FUZZ_SEED_JOURNALS");
  const char* out = std::getenv("QUORIX_FUZZ_SEED_EVENTS");
  if (journals && out) writeSeeds(journals, out);
  journal::countFramesOfTheGame();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  journal::ReadResult journal;
  journal.ok = true;
  journal.events.assign(data, data + size);
  journal.lastFrame = 0;
  journal::PlaybackSettings settings;
  settings.quiet = true;
  settings.cpuSecondsLimit = 0;
  journal::playJournal(journal, settings);
  // A run the game itself did not end leaves its display set up; one process plays many inputs
  // here (the verifier forks one per journal), so the next starts as a fresh program would.
  releaseDirectDraw();
  return 0;
}
