/*
 * Turns the window's stored settings into a place on the screens, and back into a file. Reading
 * goes line by line: readWindowPlace tracks the section and line number, PlaceSettings gathers
 * what each entry says, and its finish decides once all are in, since width and height, or x and
 * y, count only in pairs. Bad entries add a message to problems and the rest still counts.
 * fittedOnto is a separate step that needs no file: reading checks the values against fixed limits
 * only, not against the screens present.
 */
#include "platform/sdl/window_size.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "fileio/read_regular.h"
#include "fileio/text_lines.h"

namespace sdl {
namespace {

constexpr size_t kMaxFileBytes = 4096;

// The whole number (a minus sign allowed) that is all of text; false when it is not one.
bool wholeNumber(const std::string& text, int& value) {
  const bool negative = text.starts_with('-');
  const std::string digits = negative ? text.substr(1) : text;
  // Six digits at most keep v within 999999, so the sum below cannot overflow an int. Leading
  // zeros count too: "0000800" is refused. On any false return value is left as it was.
  if (digits.empty() || digits.size() > 6) return false;
  int v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = negative ? -v : v;
  return true;
}

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  // Text of blanks only gives npos, and substr would throw on that.
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// std::clamp is undefined when high is below low, which happens when the frame leaves no room on
// the screen; low then wins, holding the left or top edge.
int clamped(int value, int low, int high) { return high < low ? low : std::clamp(value, low, high); }

}  // namespace

namespace {

// What window.ini's settings say so far, and the lines that said the size.
struct PlaceSettings {
  WindowPlace place;
  // A size of -1 means not given. Coordinates may rightly be negative, so they need hasX and hasY
  // instead.
  int width = -1, height = -1, x = 0, y = 0, widthLine = 0, heightLine = 0;
  bool hasX = false, hasY = false;

  // Takes one setting of line number; why it is ignored, or nothing.
  std::string take(const std::string& key, const std::string& valueText, int number) {
    int value = 0;
    const bool isNumber = wholeNumber(valueText, value);
    if (fileio::equalsIgnoringAsciiCase(key, "width") || fileio::equalsIgnoringAsciiCase(key, "height")) {
      const bool isWidth = fileio::equalsIgnoringAsciiCase(key, "width");
      const int smallest = isWidth ? kSmallestWindowSize.width : kSmallestWindowSize.height;
      // A refused value leaves an earlier good one standing; of several good ones the last wins.
      if (!isNumber || value < smallest || value > kLargestWindowSide)
        return key + " \"" + valueText + "\" is not from " + std::to_string(smallest) + " to " +
               std::to_string(kLargestWindowSide) + ", ignored";
      (isWidth ? width : height) = value;
      (isWidth ? widthLine : heightLine) = number;
    } else if (fileio::equalsIgnoringAsciiCase(key, "x") || fileio::equalsIgnoringAsciiCase(key, "y")) {
      if (!isNumber || value < -kFarthestPlace || value > kFarthestPlace)
        return key + " \"" + valueText + "\" is not a place on a screen, ignored";
      const bool isX = fileio::equalsIgnoringAsciiCase(key, "x");
      (isX ? x : y) = value;
      (isX ? hasX : hasY) = true;
    } else if (fileio::equalsIgnoringAsciiCase(key, "maximized")) {
      if (!isNumber || (value != 0 && value != 1)) return "maximized \"" + valueText + "\" is neither 0 nor 1, ignored";
      place.maximized = value == 1;
    } else {
      return "unknown setting \"" + key + "\", ignored";
    }
    return {};
  }

  // The place once every line is read: a size is both sides or none, a place both coordinates or
  // none.
  WindowPlace finish(std::vector<std::string>& problems) const {
    WindowPlace result = place;
    if ((width < 0) != (height < 0)) {
      const int line = width < 0 ? heightLine : widthLine;
      problems.push_back("window.ini line " + std::to_string(line) + ": " + (width < 0 ? "height" : "width") +
                         " without " + (width < 0 ? "width" : "height") + ", ignored");
    } else if (width > 0) {
      result.size = {width, height};
    }
    if (hasX && hasY) {
      result.placed = true;
      result.x = x;
      result.y = y;
    }
    return result;
  }
};

}  // namespace

WindowPlace readWindowPlace(const std::string& path, std::vector<std::string>& problems) {
  // Opened without waiting (a FIFO is no settings file) and read only as far as a settings file goes.
  const fileio::ReadResult file = fileio::readRegularFile(path.c_str(), kMaxFileBytes, fileio::ReadMode::Start);
  if (!file.ok()) return WindowPlace{};
  const std::string text(file.bytes.begin(), file.bytes.end());
  PlaceSettings settings;
  bool inWindow = false;
  int number = 0;
  for (const std::string& raw : fileio::textLines(text)) {
    // Counted before blank lines and remarks are skipped, so messages give the line's true place
    // in the file.
    ++number;
    const std::string line = trimmed(raw);
    const std::string where = "window.ini line " + std::to_string(number) + ": ";
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.starts_with('[')) {
      // The whole line must match: "[window] ; main" is an unknown section, and settings after it
      // are refused until a proper header comes.
      inWindow = fileio::equalsIgnoringAsciiCase(line, "[window]");
      if (!inWindow) problems.push_back(where + "unknown section " + line + ", ignored");
      continue;
    }
    const size_t eq = line.find('=');
    if (!inWindow || eq == std::string::npos) {
      problems.push_back(where + (inWindow ? "not \"name = value\"" : "outside [window]") + ", ignored");
      continue;
    }
    const std::string problem = settings.take(trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)), number);
    if (!problem.empty()) problems.push_back(where + problem);
  }
  return settings.finish(problems);
}

bool writeWindowPlace(const std::string& path, const WindowPlace& place) {
  const std::string temporary = path + ".new";
  {
    // Whatever stands at the temporary name (a FIFO, a link) is never opened or written through.
    std::remove(temporary.c_str());
    // O_EXCL makes the open fail if something took the name again after the remove.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::string text = "[window]\nwidth=" + std::to_string(place.size.width) +
                       "\nheight=" + std::to_string(place.size.height) + "\n";
    if (place.placed) text += "x=" + std::to_string(place.x) + "\ny=" + std::to_string(place.y) + "\n";
    text += std::string("maximized=") + (place.maximized ? "1" : "0") + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The close comes first in the test so that the descriptor is released even after a short
    // write. The old file is untouched until the rename.
    if (::close(fd) != 0 || !written) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

WindowPlace fittedOnto(const WindowPlace& place, const std::vector<ScreenArea>& screens, FrameSize frame) {
  if (screens.empty()) return place;
  // The screen holding the middle of the window, else the first.
  ScreenArea screen = screens.front();
  if (place.placed) {
    const int middleX = place.x + place.size.width / 2, middleY = place.y + place.size.height / 2;
    // Right and bottom edges are exclusive: with two screens 1920 wide side by side, a middle at x
    // 1920 belongs to the second.
    for (const ScreenArea& s : screens)
      if (middleX >= s.x && middleX < s.x + s.width && middleY >= s.y && middleY < s.y + s.height) {
        screen = s;
        break;
      }
  }
  WindowPlace fitted = place;
  const int roomW = screen.width - frame.left - frame.right, roomH = screen.height - frame.top - frame.bottom;
  // The frame may use up a tiny screen, so the size is held to at least 1.
  fitted.size.width = std::max(1, std::min(place.size.width, roomW));
  fitted.size.height = std::max(1, std::min(place.size.height, roomH));
  if (place.placed) {
    // The upper limit uses the size already fitted. On a screen 1920 wide at 0 with side frames of
    // 1, a window 800 wide at x 1500 moves to 1920 - 1 - 800 = 1119.
    fitted.x = clamped(place.x, screen.x + frame.left, screen.x + screen.width - frame.right - fitted.size.width);
    fitted.y = clamped(place.y, screen.y + frame.top, screen.y + screen.height - frame.bottom - fitted.size.height);
  }
  return fitted;
}

}  // namespace sdl
