// The stored form of a set of high-score tables, shared by the game ("data\local.dat",
// "data\global.dat") and by whatever else writes such a file (the game folder's first files).
// 1000 bytes of tables, each byte coded, then a check byte: the low 8 bits of the sum of the
// 1000 bytes as stored.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "persist/highscores.h"

// Each table byte is stored as the byte minus this offset, modulo 256; reading adds it back.
constexpr uint8_t scoreFileOffset = 0x4D;

constexpr size_t scoreTablesSize = 1000;
constexpr size_t scoreFileSize = scoreTablesSize + 1;
constexpr size_t scoreCheckByte = scoreTablesSize;
static_assert(sizeof(HighScoreSet) == scoreTablesSize);

using ScoreFile = std::array<uint8_t, scoreFileSize>;

constexpr uint8_t codeScoreByte(uint8_t plain) { return static_cast<uint8_t>(plain - scoreFileOffset); }
constexpr uint8_t decodeScoreByte(uint8_t stored) { return static_cast<uint8_t>(stored + scoreFileOffset); }

// The check value of the first 1000 stored bytes.
constexpr uint8_t scoreFileCheck(std::span<const uint8_t> stored) {
  uint32_t sum = 0;
  for (size_t i = 0; i < scoreTablesSize && i < stored.size(); ++i) sum += stored[i];
  return static_cast<uint8_t>(sum);
}

// A set of tables in stored form, check byte included. Names go in as their 16 bytes, scores
// as signed little-endian 32-bit values.
inline ScoreFile encodeScoreFile(const HighScoreSet& set) {
  ScoreFile file{};
  size_t at = 0;
  for (const HighScoreTable& table : set)
    for (const HighScoreEntry& entry : table.entries) {
      for (char c : entry.name) file[at++] = codeScoreByte(static_cast<uint8_t>(c));
      const uint32_t score = static_cast<uint32_t>(entry.score);
      for (int b = 0; b < 4; ++b) file[at++] = codeScoreByte(static_cast<uint8_t>(score >> (8 * b)));
    }
  file[scoreCheckByte] = scoreFileCheck(file);
  return file;
}

// The tables of the first 1000 stored bytes, exactly as decoded (the check byte is not looked at).
inline void decodeScoreFile(std::span<const uint8_t, scoreFileSize> stored, HighScoreSet& set) {
  size_t at = 0;
  for (HighScoreTable& table : set)
    for (HighScoreEntry& entry : table.entries) {
      for (char& c : entry.name) c = static_cast<char>(decodeScoreByte(stored[at++]));
      uint32_t score = 0;
      for (int b = 0; b < 4; ++b) score |= static_cast<uint32_t>(decodeScoreByte(stored[at++])) << (8 * b);
      entry.score = static_cast<int32_t>(score);
    }
}
