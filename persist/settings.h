// The player's four lasting choices, kept in "config.ini" as the raw 16-byte record
// (little-endian integers), read once at start-up and written once at quit.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct SettingsRecord {
  int32_t difficulty;    // 0 easy .. 4 megahard
  int32_t currentTrack;  // MIDI 0..9, CD 1..the disc's track count
  int32_t musicSource;   // 1 MIDI, 0 CD
  uint8_t showFps;       // 0 off, 1 on
  uint8_t padding[3];    // written back as read
};
static_assert(sizeof(SettingsRecord) == 16);

constexpr size_t settingsFileSize = 16;
using SettingsBytes = std::array<uint8_t, settingsFileSize>;

// Normal difficulty, MIDI track 0, the frame rate shown: what stands without a settings file.
constexpr SettingsRecord defaultSettingsRecord() { return SettingsRecord{1, 0, 1, 1, {0, 0, 0}}; }

// The record as the file holds it.
constexpr SettingsBytes settingsBytes(const SettingsRecord& record) {
  SettingsBytes bytes{};
  const int32_t fields[3] = {record.difficulty, record.currentTrack, record.musicSource};
  for (int f = 0; f < 3; ++f)
    for (int b = 0; b < 4; ++b) bytes[4 * f + b] = static_cast<uint8_t>(static_cast<uint32_t>(fields[f]) >> (8 * b));
  bytes[12] = record.showFps;
  for (int p = 0; p < 3; ++p) bytes[13 + p] = record.padding[p];
  return bytes;
}

constexpr SettingsRecord settingsFromBytes(const SettingsBytes& bytes) {
  int32_t fields[3] = {};
  for (int f = 0; f < 3; ++f) {
    uint32_t value = 0;
    for (int b = 0; b < 4; ++b) value |= static_cast<uint32_t>(bytes[4 * f + b]) << (8 * b);
    fields[f] = static_cast<int32_t>(value);
  }
  return SettingsRecord{fields[0], fields[1], fields[2], bytes[12], {bytes[13], bytes[14], bytes[15]}};
}

extern SettingsRecord settings;

// Puts the defaults into the record.
void setDefaultSettings();
// Overlays the record with the leading bytes of "config.ini", puts a field that is out of its
// range back to its default, and hands the settings to the game, the music and the menu.
void readSettings();
// Takes the settings back into the record and writes it over the first 16 bytes of an
// existing "config.ini"; a missing file is not created.
void writeSettings();
