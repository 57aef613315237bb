/*
 * Generates all audio assets once per process, on first request, into a temporary folder that is
 * removed at exit.
 */
#include "generated.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>

#include "assetgen.h"

namespace assetgen_audio_test {

std::filesystem::path freshTempDir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("assetgen-audio-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

const Generated& generated() {
  static const Generated g = [] {
    // Static, so that the exit handler can use it without a capture; built before the handler is
    // registered, it is destroyed only after the handler has run.
    static const std::filesystem::path root = freshTempDir("gen");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    });
    Generated out{root / "data", root / "test"};
    assetgen::generateAudio(out.data, out.test);
    return out;
  }();
  return g;
}

}  // namespace assetgen_audio_test
