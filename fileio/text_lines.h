// The lines of a small text file a player may have written with any editor: a UTF-8 byte-order
// mark at its start is no part of the first line, and a line may end in LF or CRLF (the CR is no
// part of it). Key names and keywords are compared in ASCII alone, whatever the locale. Header-only,
// as the rest of fileio/.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace fileio {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The text without a byte-order mark at its start.
inline std::string_view withoutByteOrderMark(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// The lines of a text, without their ends (LF or CRLF); a last line without an end counts, an
// empty text has none.
inline std::vector<std::string> textLines(std::string_view text) {
  text = withoutByteOrderMark(text);
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A and a are the same letter, I and i too in every locale; other bytes only as themselves.
inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

}  // namespace fileio
