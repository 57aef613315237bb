// The game folder's small text settings on any text: controls.ini (the player's keys and pad
// buttons), window.ini (the window's size, read from a file as the game does) and xon.ini (the
// disc image). Each keeps its defaults for what it cannot use and says so, never more.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sdl/controls.h"
#include "platform/sdl/window_size.h"
#include "tests/fuzz/scratch.h"
#include "xon/settings.h"

namespace {

std::string windowFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  windowFile = fuzz::scratchFolder("ini") + "/" + sdl::kWindowSizeFile;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> problems;
  const sdl::Controls controls = sdl::parseControls(text, problems);
  // Every action keeps a key and a pad button: a line that would leave none is refused.
  for (int a = 0; a < sdl::kActionCount; ++a)
    if (controls.keys[a].empty() || controls.buttons[a].empty()) std::abort();
  // At most one problem for each line.
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (problems.size() > lines) std::abort();

  fuzz::writeFile(windowFile, data, size);
  std::vector<std::string> windowProblems;
  const sdl::WindowPlace place = sdl::readWindowPlace(windowFile, windowProblems);
  const sdl::WindowSize w = place.size;
  if (w != sdl::kDefaultWindowSize &&
      (w.width < sdl::kSmallestWindowSize.width || w.width > sdl::kLargestWindowSide ||
       w.height < sdl::kSmallestWindowSize.height || w.height > sdl::kLargestWindowSide))
    std::abort();
  if (place.placed && (std::abs(place.x) > sdl::kFarthestPlace || std::abs(place.y) > sdl::kFarthestPlace))
    std::abort();
  if (windowProblems.size() > lines) std::abort();

  std::istringstream xonText(text);
  const std::string image = xon::imageFromSettings(xonText);
  if (image.size() > size || image.find('\n') != std::string::npos) std::abort();
  return 0;
}
