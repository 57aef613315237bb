// The size of the game's window (Alt+Enter), kept between runs in a small file of the player's
// game folder: "[window]", then "width=W" and "height=H".
#pragma once
#include <string>

namespace sdl {

struct WindowSize {
  int width;
  int height;
  bool operator==(const WindowSize&) const = default;
};

constexpr WindowSize kDefaultWindowSize{800, 600};
constexpr WindowSize kSmallestWindowSize{400, 300};
constexpr int kLargestWindowSide = 16384;

// The file the size is kept in, in the current directory (the game folder).
constexpr char kWindowSizeFile[] = "window.ini";

// The stored size; the default when the file is missing, damaged or holds no usable size.
WindowSize readWindowSize(const std::string& path);
// Replaces the file whole (a new file renamed over it); false when it cannot be written.
bool writeWindowSize(const std::string& path, WindowSize size);

}  // namespace sdl
