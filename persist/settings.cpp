// The settings record and "config.ini". The record is only the staging area between the file
// and the game's own variables (difficulty, the music's source and track, the frame-rate
// switch); its padding bytes travel with it so that a write gives back what was read.
#include "persist/settings.h"

#include <algorithm>
#include <cerrno>

#include "audio/music.h"
#include "platform/files.h"
#include "records/menu.h"
#include "records/report.h"
#include "rules/game_state.h"

SettingsRecord settings;

static constexpr const char* settingsFile = "config.ini";

void setDefaultSettings() { settings = defaultSettingsRecord(); }

// A file changed by hand may hold anything: each field out of its range gets its default.
// The track is judged by the source it plays from; a CD track above the disc's count is
// left for the music start, which knows the disc.
static void bringIntoRange(SettingsRecord& record) {
  const SettingsRecord defaults = defaultSettingsRecord();
  if (record.difficulty < 0 || record.difficulty >= difficultyCount) record.difficulty = defaults.difficulty;
  if (record.musicSource != MidiSource && record.musicSource != CdSource) record.musicSource = defaults.musicSource;
  const bool trackFits = record.musicSource == MidiSource
                             ? record.currentTrack >= 0 && record.currentTrack < midiTrackCount
                             : record.currentTrack >= 1;
  if (!trackFits) record.currentTrack = defaults.currentTrack;
  if (record.showFps > 1) record.showFps = defaults.showFps;
}

void readSettings() {
  platform::removeStaleTemporaries(settingsFile);
  SettingsBytes bytes = settingsBytes(settings);
  // A missing file leaves the record as it is; a short one replaces only its leading bytes.
  if (const auto file = platform::readFileStart(settingsFile, settingsFileSize))
    std::copy(file->begin(), file->end(), bytes.begin());
  settings = settingsFromBytes(bytes);
  bringIntoRange(settings);

  game.difficulty = settings.difficulty;
  music.currentTrack = settings.currentTrack;
  music.musicSource = settings.musicSource;
  menu.showFps = settings.showFps != 0;
}

void writeSettings() {
  settings.difficulty = game.difficulty;
  settings.currentTrack = music.currentTrack;
  settings.musicSource = music.musicSource;
  settings.showFps = menu.showFps ? 1 : 0;
  // The file's first 16 bytes, and only if it exists; one there that cannot be written is told.
  const SettingsBytes bytes = settingsBytes(settings);
  if (platform::overwriteExistingFile(settingsFile, bytes)) return;
  const int error = platform::lastWriteError();
  if (error != ENOENT)
    showUnsavedBox("The settings", platform::hostPath(settingsFile).c_str(), error,
                   "The next start has the settings saved before.");
}
