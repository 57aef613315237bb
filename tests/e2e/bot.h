// A player for the end-to-end tests: reads the dumped state, picks where the falling piece
// should go, and sends the keys that take it there.
#pragma once
#include <string>

#include "tests/support/game_script.h"

struct Placement {
  int rotation = 0;
  int column = 0;
};

// The best place for the falling piece in the dumped well (fewest holes, lowest stack, most rows).
// With keepLastColumnOpen the stack leaves the rightmost column free until a piece there clears
// three rows or more at once.
Placement choosePlacement(const testsupport::Json& state, bool keepLastColumnOpen = false);
// The commands that rotate and move the piece from its dumped state to the placement and drop it.
std::string steerAndDrop(const testsupport::Json& state, Placement placement);
// Drops whatever is falling without steering it.
std::string dropNow();

struct PlayRecord {
  int pieces = 0;
  int rowClears = 0;  // landings whose score went up
  bool sawBomb = false;
  bool sawPunishment = false;
  bool sawLevelUp = false;
  bool sawBonusRows = false;  // three or four rows cleared by one landing
  testsupport::Json last;
};

// Plays from the current state until the game is over or maxPieces have fallen; plays well
// while `wellUntil` returns true for the record so far, badly afterwards.
PlayRecord playGame(testsupport::LiveGame& live, int maxPieces, bool (*playWell)(const PlayRecord&),
                    bool keepLastColumnOpen = false);
