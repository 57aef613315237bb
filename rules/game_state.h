// The record of the current game: the well, the pieces, the bomb, the scores, the speeds,
// the phase flags, the floating message and the particle pool. Advanced only by the game
// tick and by the input operations; read directly by the drawing.
#pragma once
#include <cstdint>

constexpr int wellColumns = 10;
constexpr int wellRows = 17;
constexpr int wellLeft = 307;  // screen x of column 0
constexpr int wellTop = 56;    // screen y of row 0
constexpr int cellSize = 30;
constexpr int particleCount = 1000;

// What a cell of the well holds besides the colours 0..5 of the ordinary pieces: the colour of
// the punishment piece, nothing, and the mark of a full row's cell while the rows are cleared.
enum CellKind : int32_t { ClearingCell = -2, EmptyCell = -1, PunishmentColour = 6 };

struct Cell {
  int32_t kind;         // a colour 0..5, or a CellKind
  int32_t slideOffset;  // pixels drawn below its row while sliding
  int32_t slideTarget;  // pixels to slide; 0 when not sliding
  uint8_t sparkling;
  int32_t sparkleFrame;  // 0..11
  int32_t sparkleTicks;  // 0..4
};

using Well = Cell[wellRows][wellColumns];

struct ShapeRecord {
  int32_t rotationCount;
  uint8_t grid[4][4][4];  // [rotation][row][column], 1 solid
};

constexpr int shapeCount = 9;
extern const ShapeRecord shapeTable[shapeCount];

struct FallingPiece {
  int32_t shape;
  int32_t rotation;
  int32_t x;       // screen x of the grid's left edge, 307 + 30 * column
  float y;         // screen y of the grid's top edge
  int32_t colour;  // the kind its cells get when it lands
};

struct Bomb {
  int32_t column;      // left column of the 2 x 2 bomb
  int32_t row;         // its top row
  float fall;          // pixels fallen below row, 0..30
  int32_t frame;       // fuse frame 0..15
  int32_t frameTicks;  // 0..6
};

enum class FontId : int32_t { BoldItalic, Underlined, Small, Large };

struct FloatingText {
  int32_t x;
  int32_t y;
  int32_t waveSpeed;
  int32_t waveAmplitude;
  int32_t wavePhase;
  int32_t age;
  int32_t lifetime;
  int32_t letterSpacing;
  uint8_t active;
  int32_t stepTicks;
  int32_t ticksPerStep;
  char text[32];
  FontId font;
};

enum ParticleMode : int32_t { Debris = 0, PointerSpark = 1 };

struct Particle {
  uint8_t active;
  int32_t mode;
  float x;
  float y;
  int32_t colour;      // 0..6
  float dx;            // +1 or -1 pixel per tick
  float a, b, c;       // y = a x^2 + b x + c
  int32_t frame;       // 0..19
  int32_t frameTicks;  // 0..1
};

// The biases under which the score counters and the points tally are held in memory,
// drawn at start-up, so that the plain values never stand in memory.
extern uint32_t scoreBias;
extern uint32_t tallyBias;

// A counter held in memory under a bias. Everything outside reads and writes plain values.
template <const uint32_t* Bias>
class BiasedCounter {
 public:
  int32_t get() const { return static_cast<int32_t>(stored - *Bias); }
  void set(int32_t plain) { stored = static_cast<uint32_t>(plain) + *Bias; }
  void add(int32_t points) { set(get() + points); }

 private:
  uint32_t stored = 0;
};
using BiasedScore = BiasedCounter<&scoreBias>;
using PointsTally = BiasedCounter<&tallyBias>;

struct GameState {
  Well well;
  FallingPiece piece;
  FallingPiece nextPiece;
  Bomb bomb;
  BiasedScore targetScore;
  BiasedScore score;
  int32_t level;
  float fallSpeed;
  float normalFallSpeed;
  float levelSpeedStep;
  int32_t performanceInterval;
  int32_t performanceTicks;
  int32_t performanceDivisor;
  int32_t performanceMark;
  uint8_t inMenu;
  uint8_t gameOver;
  int32_t pieceFalling;
  uint8_t wellSettled;
  uint8_t bombPending;
  uint8_t bombExploding;
  int32_t bestPlaceAnnounced;
  int32_t sparkleCount;
  int32_t nameEntryRow;
  int32_t difficulty;
  int32_t playedDifficulty;
  FloatingText floatingText;
  Particle particles[particleCount];
  // The points the rules awarded this game, tallied apart from the score counters under a
  // bias of its own; the high-score table checks a final score against it.
  PointsTally awardedPoints;
};

extern GameState game;

// Draws new biases from the random sequence and re-codes the counters under them.
void drawScoreBias();

struct DifficultyRecord {
  const char* name;
  float levelSpeedStep;
  int32_t performanceDivisor;
};
constexpr int difficultyCount = 5;
extern const DifficultyRecord difficultyTable[difficultyCount];

// Awards points: they go to targetScore and to the separate tally.
void awardPoints(int32_t points);
