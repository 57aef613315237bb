// The game's window (Alt+Enter) as the player last left it, kept between runs in a small file of
// the player's game folder: "[window]", then "width=W", "height=H", and where it stood, "x=X",
// "y=Y", "maximized=0|1". What the file holds is fitted onto the screens the game starts on.
#pragma once
#include <string>
#include <vector>

namespace sdl {

struct WindowSize {
  int width;
  int height;
  bool operator==(const WindowSize&) const = default;
};

constexpr WindowSize kDefaultWindowSize{800, 600};
constexpr WindowSize kSmallestWindowSize{400, 300};
constexpr int kLargestWindowSide = 16384;
// The farthest a window's place may be from the origin of the desktop, either way.
constexpr int kFarthestPlace = 65535;

struct WindowPlace {
  WindowSize size = kDefaultWindowSize;  // of the picture's area, without the window's frame
  bool placed = false;                   // x and y known; otherwise centred on its screen
  int x = 0, y = 0;                      // of the picture's area's top-left corner
  bool maximized = false;
  bool operator==(const WindowPlace&) const = default;
};

// The file the window is kept in, in the current directory (the game folder).
constexpr char kWindowSizeFile[] = "window.ini";

// The stored window; the default for what the file lacks or cannot give (each such entry named,
// with its line, in problems). A missing file is no problem.
WindowPlace readWindowPlace(const std::string& path, std::vector<std::string>& problems);
// Replaces the file whole (a new file renamed over it); false when it cannot be written.
bool writeWindowPlace(const std::string& path, const WindowPlace& place);

struct ScreenArea {
  int x, y, width, height;
};
struct FrameSize {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The window fitted onto the screens: no larger than the screen it is on (the first when it is on
// none), and placed so that it and its frame lie wholly on that screen.
WindowPlace fittedOnto(const WindowPlace& place, const std::vector<ScreenArea>& screens, FrameSize frame);

}  // namespace sdl
