// Reading and writing the coded high-score files. Both sets start blank; a complete file
// replaces its set as decoded. Only the local file's check byte is compared.
#include "persist/highscore_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "persist/highscores.h"
#include "persist/score_file_format.h"
#include "platform/files.h"
#include "records/report.h"

static constexpr const char* localFile = "data\\local.dat";
static constexpr const char* internetFile = "data\\global.dat";

// The local file and tables as this run read them, so that the save can tell the rows this run
// added and whether another game saved since.
static HighScoreSet localAtStart;
static std::vector<uint8_t> localFileAtStart;

// The tables are drawn and shown up to 16 bytes of a name: a name that runs on without its
// ending zero is cut after 15 characters.
static void cutLongNames(HighScoreSet& set) {
  for (HighScoreTable& table : set)
    for (HighScoreEntry& entry : table.entries)
      if (!std::memchr(entry.name, '\0', sizeof entry.name)) entry.name[sizeof entry.name - 1] = '\0';
}

// Loads a complete file into set; returns whether its check byte matches. A missing or short
// file leaves the set as it is and counts as matching.
static bool loadScoreFile(const char* name, HighScoreSet& set, std::vector<uint8_t>* read = nullptr) {
  const auto stored = platform::readFileStart(name, scoreFileSize);
  if (read) *read = stored.value_or(std::vector<uint8_t>{});
  if (!stored || stored->size() < scoreFileSize) return true;
  const std::span<const uint8_t, scoreFileSize> bytes(stored->data(), scoreFileSize);
  decodeScoreFile(bytes, set);
  cutLongNames(set);
  return scoreFileCheck(bytes) == bytes[scoreCheckByte];
}

bool readHighScores() {
  platform::removeStaleTemporaries(localFile);
  setBlankHighScores();
  const bool localIntact = loadScoreFile(localFile, highScores.localScores, &localFileAtStart);
  std::memcpy(localAtStart, highScores.localScores, sizeof localAtStart);
  loadScoreFile(internetFile, highScores.internetScores);
  if (localIntact) return true;
  showFailureBox("Can't read file !");
  return false;
}

static bool sameEntry(const HighScoreEntry& a, const HighScoreEntry& b) {
  return a.score == b.score && std::memcmp(a.name, b.name, sizeof a.name) == 0;
}

// Puts a row where a finished game's score goes: below every row of the same or a higher score.
static void insertRow(HighScoreTable& table, const HighScoreEntry& entry) {
  int row = 0;
  while (row < highScoreRows && table.entries[row].score >= entry.score) ++row;
  if (row == highScoreRows) return;
  for (int moved = highScoreRows - 2; moved >= row; --moved) table.entries[moved + 1] = table.entries[moved];
  table.entries[row] = entry;
}

// The tables to save: those in the file now (another game in this folder may have saved since
// this one started) with the rows this run added. A file as this run read it, or one that holds
// no whole, intact table now, is replaced by this run's tables.
static void mergeWithFile(std::span<const uint8_t> current, HighScoreSet& merged) {
  std::memcpy(merged, highScores.localScores, sizeof merged);
  if (current.size() < scoreFileSize || scoreFileCheck(current) != current[scoreCheckByte]) return;
  if (std::equal(current.begin(), current.end(), localFileAtStart.begin(), localFileAtStart.end())) return;
  decodeScoreFile(current.first<scoreFileSize>(), merged);
  cutLongNames(merged);
  for (int d = 0; d < 5; ++d) {
    // This run's rows are those of its table that were not in the table it read, counted as a
    // multiset: a row the same as one at the start is new only beyond the number there was.
    bool used[highScoreRows] = {};
    for (const HighScoreEntry& now : highScores.localScores[d].entries) {
      bool found = false;
      for (int r = 0; r < highScoreRows && !found; ++r)
        if (!used[r] && sameEntry(localAtStart[d].entries[r], now)) found = used[r] = true;
      if (!found) insertRow(merged[d], now);
    }
  }
}

bool writeHighScores(bool quitting) {
  HighScoreSet merged;
  std::vector<uint8_t> written;
  const bool saved = platform::updateExistingFile(localFile, scoreFileSize, [&](std::span<const uint8_t> current) {
    mergeWithFile(current, merged);
    const ScoreFile file = encodeScoreFile(merged);
    written.assign(file.begin(), file.end());
    return written;
  });
  if (saved) {
    // The file now holds this run's tables: the next save starts from them.
    std::memcpy(highScores.localScores, merged, sizeof merged);
    std::memcpy(localAtStart, merged, sizeof localAtStart);
    localFileAtStart = std::move(written);
    return true;
  }
  // A folder without the file saves nothing, as it always does; any other failure that loses a
  // row is told.
  const int error = platform::lastWriteError();
  if (error == ENOENT || std::memcmp(highScores.localScores, localAtStart, sizeof localAtStart) == 0) return true;
  showUnsavedBox("The high scores", platform::hostPath(localFile).c_str(), error,
                 quitting ? "The rows added since the last save are lost."
                          : "They are kept and saved again when the next game ends or you quit.");
  return false;
}
