/*
 * Turns the stored best games into the two forms players see: a binary table file and an HTML
 * page. Both renderers work from a Tables value, which readTables fills from the store, so neither
 * touches the database itself. A game without a name gets the same substitute in both, but only
 * the page escapes names; the file carries their bytes as they are.
 */
#include "scores/tables.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "persist/score_file_format.h"

namespace scores {

Tables readTables(Store& store) {
  Tables t;
  // The array index is the difficulty number, which both renderers rely on to pick the right
  // table.
  for (int d = 0; d < kDifficulties; ++d) t[d] = store.best(d, kRows);
  return t;
}

std::string shownName(const std::string& name) { return name.empty() ? "NONAME" : name; }

std::string tableFile(const Tables& tables) {
  HighScoreSet set;
  for (int d = 0; d < kDifficulties; ++d)
    for (int row = 0; row < kRows; ++row) {
      HighScoreEntry& e = set[d].entries[row];
      // Zeroing the whole field first leaves no stray bytes after a short name, and gives every
      // name its terminator.
      std::memset(e.name, 0, sizeof e.name);
      if (row < static_cast<int>(tables[d].size())) {
        const std::string name = shownName(tables[d][row].name);
        // Copies at most one byte less than the field holds, so the last byte stays zero and a
        // longer name is cut.
        std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name - 1));
        e.score = tables[d][row].score;
      } else {
        // A row without a game gets a single space, not NONAME, which is kept for real games whose
        // name is empty.
        e.name[0] = ' ';
        e.score = 0;
      }
    }
  const ScoreFile file = encodeScoreFile(set);
  // The size is passed explicitly because the coded bytes may include zeros, which would end a C
  // string early.
  return std::string(reinterpret_cast<const char*>(file.data()), file.size());
}

std::string escapeHtml(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters and bytes outside ASCII show as a visible stand-in.
        if (c < 0x20 || c >= 0x7F) {
          out += "&#xFFFD;";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

namespace {

const char* const kDifficultyNames[kDifficulties] = {"Easy", "Normal", "Hard", "Superhard", "Megahard"};

std::string date(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  char buf[32] = "";
  // The day is in UTC, with t in seconds since 1970; if the conversion fails, buf stays empty and
  // so does the cell.
  if (gmtime_r(&tt, &tm)) std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// How long the game lasted, by its journal's clock: "12:05" (minutes and seconds), "1:02:03" past an
// hour, "–" when its start is not known.
std::string length(const GameRecord& g) {
  // This is already markup, so the caller must not escape the result.
  if (g.startedAt <= 0 || g.endedAt < g.startedAt) return "&ndash;";
  const int64_t s = g.endedAt - g.startedAt;
  char buf[32];
  // 3599 seconds gives "59:59", while 3725 gives "1:02:05": 3725 / 60 is 62, and 62 % 60 leaves 2
  // minutes.
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return buf;
}

}  // namespace

std::string tablesPage(const Tables& tables) {
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Quorix Internet High Scores</title><style>"
      "body{font-family:sans-serif;margin:0 auto;max-width:40em;padding:0 .5em}"
      "table{border-collapse:collapse;width:100%;margin-bottom:1.5em}"
      "th,td{padding:.3em .4em;text-align:left;border-bottom:1px solid #ccc}"
      "td.n{text-align:right;font-variant-numeric:tabular-nums}"
      "</style></head><body>\n<h1>Quorix Internet High Scores</h1>\n"
      "<p>Every score here was proven by replaying the game that made it: watch any of them here, or "
      "<a href=\"/play\">play</a> in this page.</p>\n";
  for (int d = 0; d < kDifficulties; ++d) {
    h += "<h2>" + std::string(kDifficultyNames[d]) + "</h2>\n";
    if (tables[d].empty()) {
      h += "<p>No games yet.</p>\n";
      continue;
    }
    h += "<table><tr><th>#</th><th>Name</th><th>Score</th><th>Date</th><th>Length</th><th>Game</th></tr>\n";
    for (size_t i = 0; i < tables[d].size(); ++i) {
      // The hash goes inside quoted href attributes, where a raw quote would end the value.
      const GameRecord& g = tables[d][i];
      // Each row is one click from its game, played in the page; the journal itself beside it.
      const std::string hash = escapeHtml(g.journalHash);
      h += "<tr><td class=\"n\">" + std::to_string(i + 1) + "</td><td><a href=\"/watch/" + hash + "\">" +
           escapeHtml(shownName(g.name)) + "</a></td><td class=\"n\">" + std::to_string(g.score) + "</td><td>" +
           date(g.endedAt) + "</td><td class=\"n\">" + length(g) + "</td><td><a href=\"/watch/" + hash +
           "\">watch</a> &middot; <a href=\"/v1/journals/" + hash + "\">.qrj</a></td></tr>\n";
    }
    h += "</table>\n";
  }
  h += "</body></html>\n";
  return h;
}

}  // namespace scores
