#include "platform/sdl/window_size.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace sdl {
namespace {

constexpr std::streamsize kMaxFileBytes = 4096;

bool usable(int value, int smallest) { return value >= smallest && value <= kLargestWindowSide; }

// The whole number that is all of text, or -1.
int wholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 6) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

WindowSize readWindowSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return kDefaultWindowSize;
  std::string text(kMaxFileBytes, '\0');
  in.read(text.data(), kMaxFileBytes);
  text.resize(static_cast<size_t>(in.gcount()));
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
    if (key == "width") width = value;
    if (key == "height") height = value;
  }
  if (!usable(width, kSmallestWindowSize.width) || !usable(height, kSmallestWindowSize.height))
    return kDefaultWindowSize;
  return {width, height};
}

bool writeWindowSize(const std::string& path, WindowSize size) {
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << "[window]\nwidth=" << size.width << "\nheight=" << size.height << "\n";
    out.flush();
    if (!out) {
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
