#include "xon/cue.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fileio/text_lines.h"

namespace xon {

namespace {

std::string upper(std::string_view s) {
  std::string u(s);
  // In ASCII alone, whatever the locale.
  std::transform(u.begin(), u.end(), u.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  return u;
}

// Splits a line into words; a double-quoted word may hold blanks. False on an open quote.
bool words(std::string_view line, std::vector<std::string>& out) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      // An empty pair of quotes still yields a word, an empty one, which is why FILE tests its
      // name for being empty.
      out.emplace_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      out.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

// Wants exactly the given count of digits, and limit itself is already too large. Checking the
// digits first means std::stoi can't throw for the two-digit fields used here.
bool number(const std::string& s, int digits, int limit, int& value) {
  if (s.size() != size_t(digits) || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  value = std::stoi(s);
  return value < limit;
}

// mm:ss:ff, 75 frames a second.
bool sectors(const std::string& s, uint32_t& out) {
  int m, sec, f;
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
  if (!number(s.substr(0, 2), 2, 100, m) || !number(s.substr(3, 2), 2, 60, sec) || !number(s.substr(6, 2), 2, 75, f))
    return false;
  // "01:02:03" gives (60 + 2) * 75 + 3 = 4653; the largest time, 99:59:74, gives 449999.
  out = uint32_t((m * 60 + sec) * 75 + f);
  return true;
}

// The sheet read so far and what the commands ahead of a line decided; each command is a step
// that takes the line's words and returns why it refuses them, or nothing.
struct CueParser {
  using Step = std::optional<std::string> (CueParser::*)(const std::vector<std::string>& w);

  CueSheet sheet;
  bool haveFile = false;
  bool haveCatalog = false;
  bool haveIsrc = false;   // of the current track
  bool haveIndex1 = true;  // of the track before
  uint32_t lastIndex = 0;

  std::optional<std::string> file(const std::vector<std::string>& w) {
    if (haveFile) return "more than one FILE";
    if (w.size() != 3 || w[1].empty() || upper(w[2]) != "BINARY") return "FILE \"name\" BINARY expected";
    sheet.file = w[1];
    haveFile = true;
    return std::nullopt;
  }

  std::optional<std::string> track(const std::vector<std::string>& w) {
    int n;
    if (!haveFile) return "TRACK before FILE";
    if (w.size() != 3 || !number(w[1], 2, 100, n) || n == 0) return "TRACK nn MODE expected";
    // libcdio reads past its own tables for a sheet that starts at another number.
    if (sheet.tracks.empty() && n != 1) return "the first track is not TRACK 01";
    if (!sheet.tracks.empty() && n != sheet.tracks.back().number + 1) return "tracks out of order";
    if (!haveIndex1) return "track without INDEX 01";
    const std::string mode = upper(w[2]);
    if (mode != "AUDIO" && mode != "MODE1/2352" && mode != "MODE2/2352") return "unknown track mode";
    sheet.tracks.push_back({n, mode == "AUDIO", 0});
    haveIndex1 = false;
    haveIsrc = false;
    return std::nullopt;
  }

  std::optional<std::string> index(const std::vector<std::string>& w) {
    int n;
    uint32_t at;
    if (sheet.tracks.empty()) return "INDEX before TRACK";
    if (w.size() != 3 || !number(w[1], 2, 100, n) || !sectors(w[2], at)) return "INDEX nn mm:ss:ff expected";
    if (at < lastIndex) return "index times going back";
    lastIndex = at;
    if (n == 1) {
      if (haveIndex1) return "second INDEX 01";
      sheet.tracks.back().start = at;
      haveIndex1 = true;
    }
    return std::nullopt;
  }

  // A disc has one catalogue number and a track one recording code; libcdio keeps only the last
  // of repeated lines and loses the others' memory. An ISRC before the first track is let be.
  std::optional<std::string> catalog(const std::vector<std::string>&) {
    if (haveCatalog) return "second CATALOG";
    haveCatalog = true;
    return std::nullopt;
  }
  std::optional<std::string> isrc(const std::vector<std::string>&) {
    if (sheet.tracks.empty()) return std::nullopt;
    if (haveIsrc) return "second ISRC in a track";
    haveIsrc = true;
    return std::nullopt;
  }

  // libcdio keeps what it reads of this line and never gives it back.
  std::optional<std::string> cdTextFile(const std::vector<std::string>&) { return "CDTEXTFILE is not supported"; }

  std::optional<std::string> ignored(const std::vector<std::string>&) { return std::nullopt; }

  // The step of a command (in capitals), or null for a command a sheet may not hold.
  static Step stepOf(const std::string& command) {
    static const std::pair<const char*, Step> steps[] = {
        {"FILE", &CueParser::file},          {"TRACK", &CueParser::track},   {"INDEX", &CueParser::index},
        {"CATALOG", &CueParser::catalog},    {"ISRC", &CueParser::isrc},     {"CDTEXTFILE", &CueParser::cdTextFile},
        {"REM", &CueParser::ignored},        {"TITLE", &CueParser::ignored}, {"PERFORMER", &CueParser::ignored},
        {"SONGWRITER", &CueParser::ignored}, {"FLAGS", &CueParser::ignored},
    };
    for (const auto& [name, step] : steps)
      if (command == name) return step;
    return nullptr;
  }

  // Why the sheet is not whole at its end, or nothing.
  std::optional<std::string> finish() const {
    if (!haveIndex1) return "track without INDEX 01";
    if (sheet.tracks.empty()) return "no tracks";
    return std::nullopt;
  }
};

}  // namespace

CueResult readCueSheet(std::string_view text) {
  CueResult result;
  auto refuse = [&](size_t line, const std::string& why) {
    result.sheet.reset();
    result.error = line ? "line " + std::to_string(line) + ": " + why : why;
    return result;
  };
  if (text.size() > kMaxCueSheetBytes) return refuse(0, "larger than a CUE sheet");
  text = fileio::withoutByteOrderMark(text);

  CueParser parser;
  size_t lineNumber = 0;
  std::vector<std::string> w;
  while (!text.empty()) {
    ++lineNumber;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (unsigned char c : line)
      if (c < 0x20 && c != '\t') return refuse(lineNumber, "not text");
    if (!words(line, w)) return refuse(lineNumber, "unclosed quotation mark");
    if (w.empty()) continue;
    const CueParser::Step step = CueParser::stepOf(upper(w[0]));
    if (!step) return refuse(lineNumber, "unknown command " + w[0]);
    if (const auto why = (parser.*step)(w)) return refuse(lineNumber, *why);
  }
  if (const auto why = parser.finish()) return refuse(lineNumber, *why);
  result.sheet = std::move(parser.sheet);
  return result;
}

}  // namespace xon
