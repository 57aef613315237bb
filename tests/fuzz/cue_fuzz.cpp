// libXon's disc opening on any CUE sheet, beside a small BIN of audio sectors: our own reader of
// the sheet, what libcdio makes of a sheet the reader accepts, and the checks between the two.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "xon/cue.h"
#include "xon/disc.h"

namespace {

std::string folder;

// Memory-backed where the system has it: every save flushes to disk, which is all a disk would
// add to the run's time.
std::filesystem::path scratchFolder() {
  std::error_code ec;
  if (access("/dev/shm", W_OK) == 0 && std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

void writeFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = (scratchFolder() / "quorix-cue-fuzz-XXXXXX").string();
  if (!mkdtemp(folder.data())) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  const std::vector<uint8_t> bin(40 * xon::kSectorBytes, 0x11);
  writeFile(folder + "/disc.bin", bin.data(), bin.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xon::readCueSheet({reinterpret_cast<const char*>(data), size});
  const std::string cue = folder + "/disc.cue";
  writeFile(cue, data, size);
  if (auto disc = xon::Disc::open(cue)) {
    std::vector<uint8_t> sector(xon::kSectorBytes);
    for (int n = 1; n <= disc->trackCount(); ++n) {
      const xon::Track* t = disc->track(n);
      if (!t) __builtin_trap();
      if (t->sectors > 0 && !disc->read(*t, t->sectors - 1, 1, sector.data())) __builtin_trap();
    }
    disc->present();
  }
  return 0;
}
