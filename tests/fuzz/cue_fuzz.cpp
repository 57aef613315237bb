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

#include "tests/fuzz/scratch.h"
#include "xon/cue.h"
#include "xon/disc.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = fuzz::scratchFolder("cue");
  const std::vector<uint8_t> bin(40 * xon::kSectorBytes, 0x11);
  fuzz::writeFile(folder + "/disc.bin", bin.data(), bin.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xon::readCueSheet({reinterpret_cast<const char*>(data), size});
  const std::string cue = folder + "/disc.cue";
  fuzz::writeFile(cue, data, size);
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
