// High-score tables for the files the tests give the game, and their comparison with a dump.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "persist/score_file_format.h"
#include "tests/support/game_script.h"

// A set of tables that can be passed around by value.
struct Tables {
  HighScoreSet set{};
  HighScoreTable& operator[](int difficulty) { return set[difficulty]; }
  const HighScoreTable& operator[](int difficulty) const { return set[difficulty]; }
  HighScoreTable* begin() { return set; }
  HighScoreTable* end() { return set + 5; }
};

inline Tables blankSet() {
  Tables tables;
  for (HighScoreTable& table : tables)
    for (HighScoreEntry& entry : table.entries) entry.name[0] = ' ';
  return tables;
}

inline void setRow(Tables& set, int difficulty, int row, const char* name, int32_t score) {
  HighScoreEntry& entry = set[difficulty].entries[row];
  std::memset(entry.name, 0, sizeof entry.name);
  std::memcpy(entry.name, name, strnlen(name, sizeof entry.name));
  entry.score = score;
}

// The file of a set; checkError shifts its check byte.
inline testsupport::Bytes storedFile(const Tables& tables, int checkError = 0) {
  const ScoreFile file = encodeScoreFile(tables.set);
  testsupport::Bytes bytes(file.begin(), file.end());
  bytes[scoreCheckByte] = static_cast<uint8_t>(bytes[scoreCheckByte] + checkError);
  return bytes;
}

inline Tables decodedFile(const testsupport::Bytes& bytes) {
  Tables tables;
  decodeScoreFile(std::span<const uint8_t, scoreFileSize>(bytes.data(), scoreFileSize), tables.set);
  return tables;
}

// A dump's text turned back into the game's single-byte characters (the dump writes a byte
// outside printable ASCII as \u00XX, which the JSON reader hands over as UTF-8).
inline std::string singleBytes(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0 && i + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A dump's tables ("localScores" or "internetScores") against a set, name (up to 16 bytes or
// its zero) and score of every row.
inline void expectShown(const testsupport::Json& tables, const Tables& set, const std::string& which) {
  ASSERT_EQ(tables.size(), 5u) << which;
  for (int d = 0; d < 5; ++d) {
    ASSERT_EQ(tables[d].size(), 10u) << which;
    for (int r = 0; r < 10; ++r) {
      const HighScoreEntry& entry = set[d].entries[r];
      const std::string name(entry.name, strnlen(entry.name, sizeof entry.name));
      EXPECT_EQ(singleBytes(tables[d][r]["name"].get<std::string>()), name) << which << " table " << d << " row " << r;
      EXPECT_EQ(tables[d][r]["score"].get<int64_t>(), entry.score) << which << " table " << d << " row " << r;
    }
  }
}

// Saves the game and waits until quitGame has slept its three seconds and the window is gone.
inline const char* const quitScript = "key press F12\nwait 3500\n";
