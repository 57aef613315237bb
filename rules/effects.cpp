#include "rules/effects.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "audio/sound.h"
#include "rules/blast_ring.h"
#include "rules/piece.h"
#include "rules/random.h"

float performanceRatio() {
  float ratio = static_cast<float>(game.score.get() - game.performanceMark) /
                static_cast<float>(game.performanceDivisor) * 0.5f;
  if (ratio > 1.0f) ratio = 1.0f;
  if (ratio < 0.0f) ratio = 0.0f;
  return ratio;
}

void checkPerformance() {
  game.performanceTicks += 1;
  if (game.performanceTicks < game.performanceInterval) return;
  if (performanceRatio() < 0.5f) {
    game.nextPiece.shape = 6 + randomInRange(0, 3);
    game.nextPiece.colour = PunishmentColour;
    showFloatingText(360, 70, 20, 3, 10, 200, 0, "Take that !", FontId::Large);
  } else if (game.pieceFalling == 1) {
    game.bombPending = 1;
  }
  game.performanceTicks = 0;
  game.performanceMark = game.score.get();
}

static bool cellOccupied(int row, int column) {
  return row >= 0 && row < wellRows && column >= 0 && column < wellColumns && game.well[row][column].kind != EmptyCell;
}

void updateBomb() {
  Bomb& bomb = game.bomb;
  if (!game.bombExploding) {
    bomb.fall += game.fallSpeed;
    if (bomb.fall < 30.0f) return;
    bomb.row += 1;
    bomb.fall = 0.0f;
    if (bomb.row + 1 >= wellRows - 1 || cellOccupied(bomb.row + 2, bomb.column) ||
        cellOccupied(bomb.row + 2, bomb.column + 1)) {
      game.bombExploding = 1;
      playSound(YesSound);
      game.pieceFalling = 1;
      spawnPiece();
    }
    return;
  }
  bomb.frameTicks += 1;
  if (bomb.frameTicks < 7) return;
  bomb.frameTicks = 0;
  bomb.frame += 1;
  if (bomb.frame < 15) return;
  detonateBomb();
}

namespace {

// The cells the rings of the blast pass through, for one anchor, in the order the rings
// first reach them. The sweep depends only on the anchor, so it is made once per anchor.
struct BlastPath {
  bool made = false;
  int count = 0;
  int8_t cells[wellRows * wellColumns][2];  // row, column
};

// Walks the rings exactly as the blast does, calling visit(row, column) for each step that
// lands inside the well.
template <typename Visit>
void sweepBlast(int column, int row, Visit visit) {
  for (int radius = 1; radius <= blastRadiusCount; ++radius) {
    // Every ring steps through the same angles (blastAngleUnit apart), whose cosine and sine are
    // written out in the source: no C library's rounding decides which cells a blast reaches.
    for (const RingStep& step : kBlastRing) {
      const float px = static_cast<float>(column + radius * step.cos);
      const float py = static_cast<float>(row + radius * step.sin);
      if (py >= 0.0f && py < 17.0f && px >= 0.0f && px < 10.0f) visit(static_cast<int>(py), static_cast<int>(px));
    }
  }
}

const BlastPath& blastPath(int column, int row) {
  static BlastPath paths[wellRows][wellColumns];
  BlastPath& path = paths[row][column];
  if (!path.made) {
    bool reached[wellRows][wellColumns] = {};
    sweepBlast(column, row, [&](int r, int c) {
      if (reached[r][c]) return;
      reached[r][c] = true;
      path.cells[path.count][0] = static_cast<int8_t>(r);
      path.cells[path.count][1] = static_cast<int8_t>(c);
      ++path.count;
    });
    path.made = true;
  }
  return path;
}

void blastCell(int row, int column) {
  Cell& cell = game.well[row][column];
  if (cell.kind == EmptyCell) return;
  spawnParticles(static_cast<float>(wellLeft + cellSize * column), static_cast<float>(wellTop + cellSize * row), 30.0f,
                 30.0f, cell.kind, 100, Debris);
  cell.kind = EmptyCell;
  awardPoints(5);
}

}  // namespace

void detonateBomb() {
  playSound(BlastSound);
  const Bomb& bomb = game.bomb;
  if (bomb.row >= 0 && bomb.row < wellRows && bomb.column >= 0 && bomb.column < wellColumns) {
    const BlastPath& path = blastPath(bomb.column, bomb.row);
    for (int i = 0; i < path.count; ++i) blastCell(path.cells[i][0], path.cells[i][1]);
  } else {
    sweepBlast(bomb.column, bomb.row, blastCell);
  }
  playSound(BoomSound);
  game.pieceFalling = 1;
  game.bombPending = 0;
  game.performanceMark = game.targetScore.get();
  game.performanceTicks = 0;
  game.bombExploding = 0;
}

void showFloatingText(int x, int y, int letterSpacing, int waveAmplitude, int waveSpeed, int lifetime, int ticksPerStep,
                      const char* text, FontId font) {
  FloatingText& message = game.floatingText;
  message.x = x;
  message.y = y;
  message.letterSpacing = letterSpacing;
  message.waveAmplitude = waveAmplitude;
  message.waveSpeed = waveSpeed;
  message.lifetime = lifetime;
  message.ticksPerStep = ticksPerStep;
  std::strncpy(message.text, text, sizeof message.text - 1);
  message.text[sizeof message.text - 1] = '\0';
  message.font = font;
  message.age = 0;
  message.stepTicks = 0;
  message.active = 1;
}

void updateFloatingText() {
  FloatingText& message = game.floatingText;
  message.stepTicks += 1;
  if (message.stepTicks < message.ticksPerStep) return;
  message.stepTicks = 0;
  message.age += 1;
  if (message.age >= message.lifetime) message.active = 0;
}

namespace {

// One past the last record that may be active: every record from it on is free, so the pool's
// loops stop there. Spawning raises it, each update lowers it to the last record still flying;
// a reset of the game record makes it the whole pool again.
int particleEndMark = particleCount;

// Makes one particle in the first free record at or after `from` (every record before it is
// known to be in use); returns the record's index, or -1 when the pool is full.
int spawnParticleFrom(int from, float x, float y, int colour, int mode) {
  int index = from;
  while (index < particleCount && game.particles[index].active) ++index;
  if (index == particleCount) return -1;
  Particle* particle = &game.particles[index];
  const int vx = randomInRange(-50, 50);
  const int vy = randomInRange(0, 100) - 150;
  // Each coefficient is evaluated in double from the stored values and rounded once.
  const double topX = static_cast<double>(x) + vx;
  if (vx != 0) {
    particle->a = static_cast<float>(-static_cast<double>(vy) / (static_cast<double>(vx) * vx));
    particle->b = static_cast<float>(-2.0 * particle->a * topX);
    particle->c = static_cast<float>(static_cast<double>(y) - static_cast<double>(particle->a) * x * x -
                                     static_cast<double>(particle->b) * x);
  } else {
    // No parabola passes through the start and a top straight above it: the curve is
    // undefined, so the first update finds the particle out of bounds and removes it.
    particle->a = particle->b = particle->c = std::numeric_limits<float>::quiet_NaN();
  }
  particle->active = 1;
  particle->x = x;
  particle->y = y;
  particle->colour = colour;
  particle->dx = vx >= 0 ? 1.0f : -1.0f;
  particle->frame = 0;
  particle->frameTicks = 0;
  particle->mode = mode;
  if (index >= particleEndMark) particleEndMark = index + 1;
  return index;
}

}  // namespace

void spawnParticles(float x, float y, float width, float height, int colour, int count, int mode) {
  // Nothing frees a record while a burst is made, so each search goes on from the last one.
  int from = 0;
  for (int i = 0; i < count; ++i) {
    const int oy = randomInRange(0, static_cast<int>(height));
    const int ox = randomInRange(0, static_cast<int>(width));
    if (from < particleCount) {
      const int made = spawnParticleFrom(from, x + static_cast<float>(ox), y + static_cast<float>(oy), colour, mode);
      from = made < 0 ? particleCount : made + 1;
    }
  }
}

void spawnParticle(float x, float y, int colour, int mode) { spawnParticleFrom(0, x, y, colour, mode); }

void updateParticles() {
  // Which records fly is found 64 at a time into a mask, then only those are visited, in order:
  // a scattered pool costs no guess per record. The frame step and the bounds are computed
  // without branches for the same reason.
  int end = 0;
  for (int base = 0; base < particleEndMark; base += 64) {
    const int stop = std::min(base + 64, particleEndMark);
    uint64_t flying = 0;
    for (int i = base; i < stop; ++i) flying |= uint64_t{game.particles[i].active != 0} << (i - base);
    for (; flying != 0; flying &= flying - 1) {
      const int i = base + std::countr_zero(flying);
      Particle& particle = game.particles[i];
      const int32_t ticks = particle.frameTicks + 1;
      const bool step = ticks >= 2;
      const int32_t frame = particle.frame + 1;
      particle.frameTicks = step ? 0 : ticks;
      particle.frame = step ? (frame >= 20 ? 0 : frame) : particle.frame;
      particle.x += particle.dx;
      particle.y = static_cast<float>((static_cast<double>(particle.a) * particle.x + particle.b) * particle.x +
                                      particle.c);
      const float x = particle.x, y = particle.y;
      const bool inside = particle.mode == Debris ? (x >= 307.0f) & (x <= 607.0f) & (y >= 34.0f) & (y <= 566.0f)
                                                  : (x >= 0.0f) & (x <= 800.0f) & (y >= 0.0f) & (y <= 600.0f);
      if (!inside) particle.active = 0;
      end = inside ? i + 1 : end;
    }
  }
  particleEndMark = end;
}

void clearParticles() {
  for (Particle& particle : game.particles) particle.active = 0;
  particleEndMark = 0;
}

int activeParticleCount() {
  int count = 0;
  for (int i = 0; i < particleEndMark; ++i) count += game.particles[i].active ? 1 : 0;
  return count;
}

int particleEnd() { return particleEndMark; }

void forgetParticleEnd() { particleEndMark = particleCount; }
