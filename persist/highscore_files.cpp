// Reading and writing the coded high-score files. Both sets start blank; a complete file
// replaces its set as decoded. Only the local file's check byte is compared.
#include "persist/highscore_files.h"

#include <cstring>

#include "persist/highscores.h"
#include "persist/score_file_format.h"
#include "platform/files.h"
#include "shell/report.h"

static constexpr const char* localFile = "data\\local.dat";
static constexpr const char* internetFile = "data\\global.dat";
static constexpr int damagedLocalFile = 5;

// Loads a complete file into set; returns whether its check byte matches. A missing or short
// file leaves the set as it is and counts as matching.
static bool loadScoreFile(const char* name, HighScoreSet& set) {
  const auto stored = platform::readFileStart(name, scoreFileSize);
  if (!stored || stored->size() < scoreFileSize) return true;
  const std::span<const uint8_t, scoreFileSize> bytes(stored->data(), scoreFileSize);
  decodeScoreFile(bytes, set);
  // The tables are drawn and shown up to 16 bytes of a name: a name that runs on without its
  // ending zero is cut after 15 characters.
  for (HighScoreTable& table : set)
    for (HighScoreEntry& entry : table.entries)
      if (!std::memchr(entry.name, '\0', sizeof entry.name)) entry.name[sizeof entry.name - 1] = '\0';
  return scoreFileCheck(bytes) == bytes[scoreCheckByte];
}

bool readHighScores() {
  setBlankHighScores();
  const bool localIntact = loadScoreFile(localFile, highScores.localScores);
  loadScoreFile(internetFile, highScores.internetScores);
  if (localIntact) return true;
  reportInitFailure(damagedLocalFile, "Can't read file !");
  return false;
}

void writeHighScores() {
  const ScoreFile file = encodeScoreFile(highScores.localScores);
  platform::overwriteExistingFile(localFile, file);
}
