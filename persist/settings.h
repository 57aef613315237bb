// The player's four lasting choices, kept in "config.ini" as the raw 16-byte record.
#pragma once
#include <cstdint>

struct SettingsRecord {
  int32_t difficulty;
  int32_t currentTrack;
  int32_t musicSource;
  uint8_t showFps;
  uint8_t padding[3];
};
static_assert(sizeof(SettingsRecord) == 16);

extern SettingsRecord settings;

void setDefaultSettings();
void readSettings();
void writeSettings();
