// CUE sheets, read strictly before libcdio is given one: libcdio's own reader is trusted only with
// sheets of the plain kind a disc image has (one BIN of 2352-byte sectors, numbered tracks with
// their INDEX 01 times), so a damaged sheet is refused here with a line number instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xon {

struct CueTrack {
  int number = 0;
  bool audio = false;
  uint32_t start = 0;  // INDEX 01 in sectors from the start of the BIN
};

struct CueSheet {
  std::string file;  // the BIN as the sheet names it
  std::vector<CueTrack> tracks;
};

struct CueResult {
  std::optional<CueSheet> sheet;
  std::string error;  // why the sheet was refused, with its line
};

// Accepts FILE "name" BINARY once, before the tracks; TRACK nn AUDIO, MODE1/2352 or MODE2/2352
// numbered one up from 01; INDEX nn mm:ss:ff in rising order with an INDEX 01 in every track;
// REM, TITLE, PERFORMER, SONGWRITER, CATALOG, ISRC and FLAGS lines, which are ignored (CATALOG at
// most once in the sheet, ISRC at most once in a track). Anything else (CDTEXTFILE among it), text
// that is not text, or more than 64 KiB is refused.
inline constexpr size_t kMaxCueSheetBytes = 64 * 1024;
CueResult readCueSheet(std::string_view text);

}  // namespace xon
