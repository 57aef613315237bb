/*
 * Parses and rewrites a small two-number settings file. Reading walks the start of the file line
 * by line, collects width and height under [window], and accepts them only as a pair; otherwise
 * the default size is returned. Writing puts the complete text in a second file beside the target
 * and renames it into place, so a failed write leaves the earlier settings as they were. The
 * writer does not check the range: a size outside the limits is stored, then read back as the
 * default.
 */
#include "platform/sdl/window_size.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "fileio/read_regular.h"

namespace sdl {
namespace {

constexpr size_t kMaxFileBytes = 4096;

bool usable(int value, int smallest) { return value >= smallest && value <= kLargestWindowSide; }

// The whole number that is all of text, or -1.
int wholeNumber(const std::string& text) {
  // Six digits at most keep the value within 999999, so the sum below cannot overflow an int.
  // Signs and units fail too: "-5" and "800px" both give -1.
  if (text.empty() || text.size() > 6) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Dropping the carriage return lets a file with CRLF line ends still match "[window]" exactly.
std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

WindowSize readWindowSize(const std::string& path) {
  // Opened without waiting (a FIFO is no settings file) and read only as far as a settings file goes.
  const fileio::ReadResult file = fileio::readRegularFile(path.c_str(), kMaxFileBytes, fileio::ReadMode::Start);
  if (!file.ok()) return kDefaultWindowSize;
  const std::string text(file.bytes.begin(), file.bytes.end());
  int width = -1, height = -1;
  bool inWindow = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = trimmed(line);
    if (line.starts_with('[')) {
      inWindow = line == "[window]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!inWindow || eq == std::string::npos) continue;
    const std::string key = trimmed(line.substr(0, eq));
    const int value = wholeNumber(trimmed(line.substr(eq + 1)));
    // A repeated key overrides the earlier one, even when its new value is -1.
    if (key == "width") width = value;
    if (key == "height") height = value;
  }
  // 800 by 200 fails on the height alone, and both numbers are dropped.
  if (!usable(width, kSmallestWindowSize.width) || !usable(height, kSmallestWindowSize.height))
    return kDefaultWindowSize;
  return {width, height};
}

bool writeWindowSize(const std::string& path, WindowSize size) {
  const std::string temporary = path + ".new";
  {
    // Whatever stands at the temporary name (a FIFO, a link) is never opened or written through.
    std::remove(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string text = "[window]\nwidth=" + std::to_string(size.width) +
                             "\nheight=" + std::to_string(size.height) + "\n";
    // A short write counts as a failure, so a cut-off text is never renamed over the good file.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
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

}  // namespace sdl
