// Until the settings file is read and written, the defaults stand for every run.
#include "persist/settings.h"

#include "audio/music.h"
#include "rules/game_state.h"
#include "shell/menus.h"

SettingsRecord settings;

void setDefaultSettings() {
  settings.difficulty = 1;
  settings.currentTrack = 0;
  settings.musicSource = MidiSource;
  settings.showFps = 1;
}

void readSettings() {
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
}
