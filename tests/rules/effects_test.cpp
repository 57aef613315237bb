// The bomb, the performance check, the particles and the floating message.
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "rules/effects.h"
#include "rules/piece.h"
#include "rules/tick.h"
#include "shell/game_tick.h"
#include "tests/support/program_fixture.h"

namespace {

// The cells the blast reaches, relative to the anchor, by row offset: first and last column offset.
const std::pair<int, std::pair<int, int>> blastArea[] = {
    {-5, {-3, 2}}, {-4, {-4, 3}}, {-3, {-5, 4}}, {-2, {-5, 4}}, {-1, {-5, 4}},
    {0, {-5, 5}},  {1, {-5, 4}},  {2, {-5, 4}},  {3, {-4, 3}},  {4, {-3, 2}},
};

// Tries the 144 anchors that keep the bomb's 2x2 block inside the well. Each starts afresh with a
// full well, so the score and the mark can be compared as absolute values.
TEST_F(GameFixture, BlastReachesExactlyTheAreaFromEveryAnchor) {
  int areaSize = 0;
  for (auto& [dr, span] : blastArea) areaSize += span.second - span.first + 1;
  ASSERT_EQ(areaSize, 89);
  for (int row = 0; row <= 15; ++row)
    for (int column = 0; column <= 8; ++column) {
      SCOPED_TRACE("anchor row " + std::to_string(row) + " column " + std::to_string(column));
      startPlaying();
      for (int r = 0; r < wellRows; ++r) fillRow(r, 1);
      game.bomb = {column, row, 0.0f, 15, 0};
      detonateBomb();
      int expectedCells = 0;
      for (int r = 0; r < wellRows; ++r)
        for (int c = 0; c < wellColumns; ++c) {
          bool inArea = false;
          for (auto& [dr, span] : blastArea)
            if (r - row == dr && c - column >= span.first && c - column <= span.second) inArea = true;
          // Offsets outside the well count for nothing. From row 7, column 5 the one cell lost is
          // column 10 of the bomb's own row, so 88 cells break and pay 5 points each, 440 in all.
          expectedCells += inArea;
          ASSERT_EQ(game.well[r][c].kind == -1, inArea) << "cell row " << r << " column " << c;
        }
      EXPECT_EQ(game.targetScore.get(), 5 * expectedCells);
      EXPECT_EQ(game.performanceMark, 5 * expectedCells);
    }
}

// The walls and the floor clip the blast. From column 0 the offsets -5 to -1 fall outside, leaving
// columns 0 to 4; from column 8 it spans 3 to 9.
TEST_F(GameFixture, BombInTheCornerColumns) {
  struct Case {
    int column, firstColumn, lastColumn, lastInOwnRow;
  };
  for (Case c : {Case{0, 0, 4, 5}, Case{8, 3, 9, 9}}) {
    startPlaying();
    for (int r = 0; r < wellRows; ++r) fillRow(r, 2);
    game.bomb = {c.column, 15, 0.0f, 15, 0};  // resting on the floor: rows 10..16
    detonateBomb();
    for (int r = 0; r < wellRows; ++r)
      for (int col = 0; col < wellColumns; ++col) {
        const bool destroyed = game.well[r][col].kind == -1;
        if (r < 10) {
          EXPECT_FALSE(destroyed) << r << "," << col;
        }
        if (destroyed) {
          EXPECT_GE(col, c.firstColumn);
          EXPECT_LE(col, r == 15 ? c.lastInOwnRow : c.lastColumn) << "row " << r;
        }
      }
    // The bounds above would also pass a blast that is too small, so the farthest cell of the
    // bomb's own row is checked by itself.
    EXPECT_EQ(game.well[15][c.lastInOwnRow].kind, -1);
  }
}

TEST_F(GameFixture, BombFallsRestsAndBurnsItsFuse) {
  clearWell();
  // Must be set before the bomb lands, since the landing brings this piece into play while the
  // fuse still burns.
  game.nextPiece = {1, 0, 0, 0.0f, 3};
  startBomb();
  game.fallSpeed = 10.0f;
  int ticks = 0;
  while (!game.bombExploding && ticks < 200) {
    updateBomb();
    ++ticks;
  }
  EXPECT_EQ(game.bomb.row, 15) << "rests with its lower row on row 16";
  EXPECT_EQ(game.pieceFalling, 1);
  EXPECT_EQ(game.piece.shape, 1) << "the next piece came into play";
  int fuse = 0;
  // The update that lands the bomb belongs to the fall, so only the later ones count here. The
  // limits on both loops turn a bomb that never lands or never burns out into a failed check, not
  // a hang.
  while (game.bombExploding && fuse < 500) {
    updateBomb();
    ++fuse;
  }
  EXPECT_EQ(fuse, 105);
}

// Reaching the divisor is enough: 170 points earn a bomb and 169 bring a punishment piece.
TEST_F(GameFixture, PerformanceCheckAtTheDivisor) {
  struct Case {
    int points;
    bool bomb;
  };
  for (Case c : {Case{170, true}, Case{169, false}, Case{500, true}, Case{0, false}}) {
    SCOPED_TRACE(std::to_string(c.points) + " points");
    startPlaying();
    ASSERT_EQ(game.performanceDivisor, 170);
    game.score.set(c.points);
    // One tick short of the check, so the single call below performs it and sets the count back to
    // 0.
    game.performanceTicks = 2999;
    checkPerformance();
    EXPECT_EQ(game.bombPending != 0, c.bomb);
    // Shapes from 6 up are the punishment pieces, outside the 0 to 5 that chooseNextPiece draws.
    EXPECT_EQ(game.nextPiece.shape >= 6, !c.bomb);
    if (!c.bomb) {
      EXPECT_EQ(game.nextPiece.colour, 6);
      EXPECT_STREQ(game.floatingText.text, "Take that !");
    }
    EXPECT_EQ(game.performanceTicks, 0);
    EXPECT_EQ(game.performanceMark, c.points);
  }
  // While a bomb falls a good check earns nothing, but the mark still moves.
  startPlaying();
  game.pieceFalling = 0;
  game.score.set(400);
  game.performanceTicks = 2999;
  checkPerformance();
  EXPECT_FALSE(game.bombPending);
  EXPECT_EQ(game.performanceMark, 400);
}

// Draws the flight's two values, then puts the generator back so that spawnParticle repeats them.
// This works only while spawnParticle draws the sideways value first and the upward one second,
// from the same ranges.
TEST_F(GameFixture, ParticleFollowsItsParabola) {
  clearParticles();
  seedRandom(99);
  const uint32_t saved = randomState();
  const int vx = randomInRange(-50, 50);
  const int vy = randomInRange(0, 100) - 150;
  seedRandom(saved);
  spawnParticle(400.0f, 300.0f, 3, PointerSpark);
  const Particle& p = game.particles[0];
  ASSERT_TRUE(p.active);
  // The particle moves one pixel sideways an update, so it is at its top after |vx| updates: with
  // vx = -20, x is 380 after 20.
  const int steps = std::abs(vx);
  for (int i = 0; i < steps && p.active; ++i) updateParticles();
  if (vx != 0) {
    EXPECT_FLOAT_EQ(p.x, 400.0f + vx);
    EXPECT_NEAR(p.y, 300.0f + vy, 0.05) << "the top of the flight";
  }
  // Three frames, two ticks each.
  EXPECT_EQ(p.frame, (steps / 2) % 20);
}

TEST_F(GameFixture, StraightUpParticleIsRemovedAtItsFirstUpdate) {
  clearParticles();
  // Find a seed whose first draw gives vx = 0.
  uint32_t seed = 0;
  // Needs no limit, because 0 is among the hundred values the draw can give.
  for (;; ++seed) {
    seedRandom(seed);
    if (randomInRange(-50, 50) == 0) break;
  }
  // The search used up the draw, so the seed is set again for spawnParticle to get the same 0.
  seedRandom(seed);
  spawnParticle(400.0f, 300.0f, 1, Debris);
  EXPECT_TRUE(game.particles[0].active);
  updateParticles();
  EXPECT_FALSE(game.particles[0].active);
}

// The pool's loops stop after the last record that may fly; every flying record must still be
// reached: one at the top of the pool, one set by hand after a reset, one left above a record
// that was freed and taken again, and a pool filled to its top.
TEST_F(GameFixture, ParticleLoopsReachEveryFlyingRecord) {
  // A spark that flies right along y = 300 for hundreds of updates.
  auto steady = [](int i) {
    game.particles[i] = Particle{1, PointerSpark, 100.0f, 300.0f, 0, 1.0f, 0.0f, 0.0f, 300.0f, 0, 0};
  };
  auto flyOut = [](int i) { game.particles[i].x = 5000.0f; };
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<int> watched;  // steady records, each to move one pixel an update
    int flying;                // records flying at the end
  };
  const std::vector<Case> cases = {
      {"the top record, the rest gone",
       [&] {
         spawnParticles(400.0f, 300.0f, 30.0f, 30.0f, 1, particleCount, Debris);
         // The first update frees the 999 records below the top one, yet the loops' end must stay
         // at 1000.
         for (int i = 0; i < particleCount - 1; ++i) flyOut(i);
         steady(particleCount - 1);
       },
       {particleCount - 1},
       1},
      {"set by hand after a reset",
       [&] {
         resetProgram();
         // Written without spawnParticle, so nothing tells the pool that record 700 now flies.
         steady(700);
       },
       {700},
       1},
      {"above a record freed and taken again",
       [&] {
         for (int i = 0; i < 3; ++i) spawnParticle(400.0f, 300.0f, 1, PointerSpark);
         flyOut(0);
         flyOut(1);
         steady(2);
         updateParticles();  // frees 0 and 1
         spawnParticle(400.0f, 300.0f, 1, PointerSpark);
         EXPECT_TRUE(game.particles[0].active) << "the first free record is taken";
         steady(0);
         // The update above moved record 2 to 101; this sets it level with record 0. Two records
         // fly, but the end must be at least 3 because record 1 is a gap.
         game.particles[2].x = 100.0f;
       },
       {0, 2},
       2},
      {"a full pool",
       [&] {
         spawnParticles(400.0f, 300.0f, 30.0f, 30.0f, 1, particleCount, Debris);
         // Replaces the random flights, some of which could end within the three updates.
         for (int i = 0; i < particleCount; ++i) steady(i);
       },
       {0, 1, 500, particleCount - 1},
       particleCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearParticles();
    c.setUp();
    for (int update = 1; update <= 3; ++update) {
      updateParticles();
      for (const int i : c.watched) {
        EXPECT_TRUE(game.particles[i].active) << "record " << i;
        EXPECT_FLOAT_EQ(game.particles[i].x, 100.0f + static_cast<float>(update)) << "record " << i;
      }
      for (int i = particleEnd(); i < particleCount; ++i) ASSERT_FALSE(game.particles[i].active) << "record " << i;
    }
    EXPECT_EQ(activeParticleCount(), c.flying);
  }
}

TEST_F(GameFixture, FullPoolDropsNewParticles) {
  clearParticles();
  spawnParticles(400.0f, 300.0f, 30.0f, 30.0f, 1, 1500, Debris);
  EXPECT_EQ(activeParticleCount(), 1000);
}

TEST_F(GameFixture, FloatingTextLivesItsLifetime) {
  // The 200 is the lifetime in updates: the text is still up after 199 and goes on the next.
  showFloatingText(310, 70, 14, 3, 10, 200, 0, "You on the first place !", FontId::Small);
  for (int i = 0; i < 199; ++i) updateFloatingText();
  EXPECT_TRUE(game.floatingText.active);
  updateFloatingText();
  EXPECT_FALSE(game.floatingText.active);
}

}  // namespace
