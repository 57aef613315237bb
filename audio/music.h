// Music selection: the current source (MIDI files or audio CD) and track, stepping with
// wrap-around, the automatic next track, the CD watch with its fall-back to MIDI, the
// player's controls, and loading and shutting down all audio.
#pragma once
#include <cstdint>

enum MusicSourceKind : int32_t { CdSource = 0, MidiSource = 1 };

struct MusicTrack {
  char artist[20];
  char title[20];
  char path[20];
  int32_t number;
  int32_t zero;
};
static_assert(sizeof(MusicTrack) == 68);

constexpr int midiTrackCount = 10;
extern const MusicTrack trackTable[midiTrackCount];

struct MusicState {
  int32_t musicSource = MidiSource;
  int32_t currentTrack = 0;
  int32_t cdTrackCount = 0;
  uint32_t cdPollTick = 0;
  bool musicStopped = false;
};

extern MusicState music;

// Loads every effect and track, calling step after each (the loading bar grows by one), then
// starts the saved music.
void loadAudio(void (*step)());
void shutdownAudio();
void playMusicTrack(int track);
void nextMusicTrack();
void previousMusicTrack();
void pollMusic();
void cdStart();
void cdStopAndClose();
void stopMusic();
void startMusic();
void toggleMusicSource();
