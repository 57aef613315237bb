// The performance check that hands out bombs and punishment pieces, the bomb's fall,
// fuse and blast, the one floating message, and the particle pool.
#pragma once
#include <cstdint>

#include "rules/game_state.h"

constexpr int blastRadiusCount = 5;
constexpr float blastAngleUnit = 0.017543860f;  // radians per angle step: 1/57

// (score - performanceMark) / performanceDivisor * 0.5, clamped to 0..1.
float performanceRatio();
void checkPerformance();
void updateBomb();
void detonateBomb();

void showFloatingText(int x, int y, int letterSpacing, int waveAmplitude, int waveSpeed, int lifetime, int ticksPerStep,
                      const char* text, FontId font);
void updateFloatingText();

void spawnParticles(float x, float y, float width, float height, int colour, int count, int mode);
void spawnParticle(float x, float y, int colour, int mode);
void updateParticles();
void clearParticles();
int activeParticleCount();
// One past the last particle record that may be active; the records from it on are all free.
int particleEnd();
// The pool was written from outside its own functions (a reset of the game record, a test's
// set-up): the whole pool counts again until the next update.
void forgetParticleEnd();
