// Sound effects: one buffer per effect file, loaded at start-up, restarted on each play.
#pragma once

enum SoundEffect {
  BoxHitSound,
  NextLevelSound,
  BoomSound,
  Menu1Sound,
  BlastSound,
  YesSound,
  Menu2Sound,
  Voice1Sound,
  Voice2Sound,
  Voice3Sound,
  HeheSound,
  GameoverSound,
  SoundEffectCount
};

// The effect table in loading order: the files as the game names them.
extern const char* const soundEffectFiles[SoundEffectCount];

extern bool soundAvailable;

// Opens the sound output for the game window; 0 on success, a negative code on failure.
int initSound();
// Loads one effect from its file into its buffer; false when the file is missing or bad.
bool loadSound(SoundEffect effect);
// Starts the effect from its first sample; silent while sound is unavailable or the effect is not loaded.
void playSound(SoundEffect effect, bool loop = false);
void releaseSound(SoundEffect effect);
void shutdownSound();
