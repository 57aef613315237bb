/*
 * Picks the disc image path: a non-empty environment value wins untrimmed, otherwise the settings
 * file is parsed, and an unreadable file counts as naming no image.
 */
#include "xon/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "fileio/read_regular.h"
#include "fileio/text_lines.h"

namespace xon {

namespace {

std::string trim(const std::string& s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  auto b = std::find_if_not(s.begin(), s.end(), blank);
  auto e = std::find_if_not(s.rbegin(), s.rend(), blank).base();
  // For an all-blank string b is the end and e the beginning, so this test yields an empty string
  // instead of a reversed range.
  return b < e ? std::string(b, e) : std::string();
}

}  // namespace

std::string imageFromSettings(std::istream& text) {
  std::string image, line;
  for (bool first = true; std::getline(text, line); first = false) {
    if (first) line = std::string(fileio::withoutByteOrderMark(line));
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    // Splits at the first equals sign, so image=a=b.cue gives a=b.cue.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq));
    if (!fileio::equalsIgnoringAsciiCase(key, "image")) continue;
    std::string value = trim(line.substr(eq + 1));
    // The size check keeps a lone quote from matching as both ends; blanks inside the quotes
    // survive.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // A later empty image= line clears an earlier path.
    image = value;
  }
  return image;
}

std::string discImageSetting() {
  if (const char* env = std::getenv(kImageVariable); env && *env) return env;
  // A settings file is a few lines; a FIFO or a huge file is no settings file.
  const fileio::ReadResult file = fileio::readRegularFile(kSettingsFile, 64 * 1024);
  if (!file.ok()) return {};
  std::istringstream text(std::string(file.bytes.begin(), file.bytes.end()));
  return imageFromSettings(text);
}

}  // namespace xon
