/*
 * Sets the game record for program start and for a new game. The first wipes the whole record; the
 * second resets the fields a game uses and keeps the chosen difficulty.
 */
#include "rules/new_game.h"

#include <cstring>

#include "rules/effects.h"
#include "rules/game_state.h"
#include "rules/piece.h"
#include "rules/random.h"

void resetGameState() {
  // Zero bytes also wipe the stored counters, which would then read as minus their bias; hence the
  // set(0) calls below.
  std::memset(static_cast<void*>(&game), 0, sizeof game);
  forgetParticleEnd();
  game.targetScore.set(0);
  game.score.set(0);
  game.awardedPoints.set(0);
  game.fallSpeed = 0.5f;
  game.normalFallSpeed = 0.5f;
  game.performanceInterval = 3000;
  game.performanceDivisor = 200;
  game.inMenu = 1;
  game.gameOver = 1;
  game.pieceFalling = 1;
  game.wellSettled = 1;
  game.bestPlaceAnnounced = 11;
  game.nameEntryRow = -1;
  game.difficulty = 1;
  game.playedDifficulty = 1;
}

void startNewGame() {
  game.normalFallSpeed = 0.5f;
  game.bestPlaceAnnounced = 11;

  const DifficultyRecord& record = difficultyTable[game.difficulty];
  game.levelSpeedStep = record.levelSpeedStep;
  game.performanceDivisor = record.performanceDivisor;
  game.playedDifficulty = game.difficulty;

  game.floatingText.active = 0;
  game.bombExploding = 0;
  game.nameEntryRow = -1;
  game.pieceFalling = 1;
  game.wellSettled = 1;
  // Must be cleared before spawnPiece, which would otherwise start a bomb instead of a piece.
  game.bombPending = 0;
  game.performanceTicks = 0;

  seedRandomWithTime();

  game.sparkleCount = 0;
  game.targetScore.set(0);
  game.score.set(0);
  game.awardedPoints.set(0);
  game.performanceMark = 0;
  game.level = 1;

  clearWell();
  // Comes before spawnPiece, which puts nextPiece into play and then draws its successor.
  chooseNextPiece();
  spawnPiece();

  game.gameOver = 0;
  game.fallSpeed = game.normalFallSpeed;
}

// The state holds its program-start values from the moment the program is loaded.
static const bool gameStateReady = (resetGameState(), true);
