/*
 * Turns the game's global variables into one JSON text. dumpState opens the outer object and
 * passes a single Json writer by reference through a chain of functions, which read globals such
 * as game, menu and highScores and append their members. They share the writer's text and its
 * comma state, so they have to run between the opening and the closing brace. Most members land
 * flat in the outer object, so a name added in one function must not be in use at that level in
 * another.
 */
#include "dump.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/midi.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "persist/highscores.h"
#include "render/assets.h"
#include "render/loading.h"
#include "rules/effects.h"
#include "rules/game_state.h"
#include "shell/main_loop.h"
#include "shell/menus.h"

namespace {

// Builds the text by appending, with two flags in place of a stack of open brackets. It does not
// check nesting: the caller has to match each open with the right close and put a key before each
// value inside an object.
class Json {
 public:
  std::string out;

  // Leaves afterKey set, so the value that follows is joined to the colon without a comma. For
  // example, open('{'), key("a"), integer(1), key("b"), integer(2), close('}') gives
  // {"a":1,"b":2}.
  void key(const char* name) {
    separator();
    writeString(name, -1);
    out += ':';
    afterKey = true;
  }
  void number(double value) {
    separator();
    // JSON has no infinity or NaN, so null stands in. The separator has already run by now, which
    // keeps the commas right on this path too.
    if (!std::isfinite(value)) {
      out += "null";
      return;
    }
    char buffer[32];
    // Nine significant digits are enough to tell any two float values apart; a double may lose its
    // last digits.
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    out += buffer;
  }
  void integer(long long value) {
    separator();
    out += std::to_string(value);
  }
  void boolean(bool value) {
    separator();
    out += value ? "true" : "false";
  }
  // A text of single-byte characters: bytes outside printable ASCII are written as \u00XX.
  void string(const char* text, int length) {
    separator();
    writeString(text, length);
  }
  void open(char bracket) {
    separator();
    out += bracket;
    // The first item inside the new bracket takes no comma, whatever came before the bracket.
    first = true;
  }
  void close(char bracket) {
    out += bracket;
    // The enclosing level now holds at least this closed item, so its next one needs a comma. This
    // also covers an empty pair of brackets, where first is still true.
    first = false;
  }

 private:
  bool first = true;
  bool afterKey = false;
  void separator() {
    // A value after its key uses up the flag and leaves first alone, since the key has already
    // cleared it.
    if (afterKey) {
      afterKey = false;
      return;
    }
    if (!first) out += ',';
    first = false;
  }
  void writeString(const char* text, int length) {
    out += '"';
    for (int i = 0; length < 0 ? text[i] != '\0' : i < length; ++i) {
      const unsigned char ch = static_cast<unsigned char>(text[i]);
      if (ch == '"' || ch == '\\') {
        out += '\\';
        out += static_cast<char>(ch);
      } else if (ch < 0x20 || ch >= 0x7F) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", ch);
        out += buffer;
      } else {
        out += static_cast<char>(ch);
      }
    }
    out += '"';
  }
};

// The comma operator runs its left side first, so the key is written before its value. y goes
// through number because integer would cut off a fraction.
void piece(Json& j, const char* name, const FallingPiece& p) {
  j.key(name);
  j.open('{');
  j.key("shape"), j.integer(p.shape);
  j.key("rotation"), j.integer(p.rotation);
  j.key("x"), j.integer(p.x);
  j.key("y"), j.number(p.y);
  j.key("colour"), j.integer(p.colour);
  j.close('}');
}

// Writes an array of tables, each an array of name and score objects, in stored order; the tables
// carry no label, so a reader knows them by position.
void scoreSet(Json& j, const char* name, const HighScoreSet& set) {
  j.key(name);
  j.open('[');
  for (const HighScoreTable& table : set) {
    j.open('[');
    for (const HighScoreEntry& entry : table.entries) {
      j.open('{');
      // strnlen stops at the end of the array, so a name that fills it without a terminator is not
      // read past its end.
      j.key("name"), j.string(entry.name, static_cast<int>(strnlen(entry.name, sizeof entry.name)));
      j.key("score"), j.integer(entry.score);
      j.close('}');
    }
    j.close(']');
  }
  j.close(']');
}

// The message loop: the clock it runs by, ticks and frames, activation.
void dumpLoop(Json& j, uint32_t now) {
  // The unsigned 32-bit tick is widened to long long, so values from 2147483648 up still print as
  // positive.
  j.key("now"), j.integer(now);
  j.key("lastTickTime"), j.integer(loop.lastTickTime);
  j.key("ticks"), j.integer(static_cast<long long>(loop.ticksRun));
  j.key("frames"), j.integer(static_cast<long long>(loop.framesRun));
  j.key("framesPerSecond"), j.integer(loop.framesPerSecond);
  j.key("appActive"), j.boolean(loop.appActive);
}

// The game record: score, level, speeds, the piece under way and the next.
void dumpGame(Json& j) {
  j.key("score"), j.integer(game.score.get());
  j.key("targetScore"), j.integer(game.targetScore.get());
  j.key("level"), j.integer(game.level);
  j.key("fallSpeed"), j.number(game.fallSpeed);
  j.key("normalFallSpeed"), j.number(game.normalFallSpeed);
  j.key("levelSpeedStep"), j.number(game.levelSpeedStep);
  j.key("pieceFalling"), j.integer(game.pieceFalling);
  j.key("wellSettled"), j.boolean(game.wellSettled);
  j.key("bombPending"), j.boolean(game.bombPending);
  j.key("bombExploding"), j.boolean(game.bombExploding);
  j.key("sparkleCount"), j.integer(game.sparkleCount);
  j.key("bestPlaceAnnounced"), j.integer(game.bestPlaceAnnounced);
  j.key("performanceTicks"), j.integer(game.performanceTicks);
  j.key("performanceMark"), j.integer(game.performanceMark);
  j.key("performanceDivisor"), j.integer(game.performanceDivisor);
  piece(j, "piece", game.piece);
  piece(j, "nextPiece", game.nextPiece);
}

// The bomb, falling or waiting.
void dumpBomb(Json& j) {
  j.key("bomb");
  j.open('{');
  j.key("column"), j.integer(game.bomb.column);
  j.key("row"), j.integer(game.bomb.row);
  j.key("fall"), j.number(game.bomb.fall);
  j.key("frame"), j.integer(game.bomb.frame);
  j.key("frameTicks"), j.integer(game.bomb.frameTicks);
  j.close('}');
}

// The well, row by row: each cell's kind, slide and sparkle.
void dumpWell(Json& j) {
  j.key("well");
  j.open('[');
  for (const auto& row : game.well) {
    j.open('[');
    for (const Cell& cell : row) {
      // A cell is an array without keys, such as [2,0,0,false], so its meaning rests on the order
      // of these four calls.
      j.open('[');
      j.integer(cell.kind);
      j.integer(cell.slideOffset);
      j.integer(cell.slideTarget);
      j.boolean(cell.sparkling);
      j.close(']');
    }
    j.close(']');
  }
  j.close(']');
}

// The floating message and the particles in flight.
void dumpFloatingText(Json& j) {
  const FloatingText& text = game.floatingText;
  j.key("floatingText");
  j.open('{');
  j.key("active"), j.boolean(text.active);
  j.key("text"), j.string(text.text, static_cast<int>(strnlen(text.text, sizeof text.text)));
  j.key("x"), j.integer(text.x);
  j.key("y"), j.integer(text.y);
  j.key("age"), j.integer(text.age);
  j.key("lifetime"), j.integer(text.lifetime);
  j.key("letterSpacing"), j.integer(text.letterSpacing);
  j.close('}');
  // The object is closed by now, so this count sits beside floatingText, not inside it.
  j.key("activeParticles"), j.integer(activeParticleCount());
}

// The menus, the pointer and the difficulties.
void dumpMenus(Json& j) {
  j.key("inMenu"), j.boolean(game.inMenu);
  j.key("gameOver"), j.boolean(game.gameOver);
  j.key("menuPage"), j.integer(menu.menuPage);
  j.key("menuSelection"), j.integer(menu.menuSelection);
  j.key("menuItemCount"), j.integer(menu.menuItemCount);
  j.key("musicButton"), j.integer(menu.musicButton);
  j.key("mouseActive"), j.boolean(menu.mouseActive);
  j.key("mouseX"), j.integer(menu.mouseX);
  j.key("mouseY"), j.integer(menu.mouseY);
  j.key("mouseIdleTicks"), j.integer(menu.mouseIdleTicks);
  j.key("cursorFrame"), j.integer(menu.cursorFrame);
  j.key("showLocalScores"), j.boolean(menu.showLocalScores);
  j.key("shownDifficulty"), j.integer(menu.shownDifficulty);
  j.key("difficulty"), j.integer(game.difficulty);
  j.key("playedDifficulty"), j.integer(game.playedDifficulty);
  j.key("showFps"), j.boolean(menu.showFps);
}

// The name being typed and both high-score sets.
void dumpNameEntry(Json& j) {
  j.key("nameEntryRow"), j.integer(game.nameEntryRow);
  // The stored length decides how much is read here, not a terminator, so it must not exceed the
  // text's storage.
  j.key("nameEntryText"), j.string(highScores.nameEntryText, highScores.nameEntryLength);
  j.key("nameEntryLength"), j.integer(highScores.nameEntryLength);
  scoreSet(j, "localScores", highScores.localScores);
  scoreSet(j, "internetScores", highScores.internetScores);
}

// The music and what sound the machine has.
void dumpSound(Json& j) {
  j.key("musicSource"), j.integer(music.musicSource);
  j.key("currentTrack"), j.integer(music.currentTrack);
  j.key("musicStopped"), j.boolean(music.musicStopped);
  j.key("soundAvailable"), j.boolean(soundAvailable);
  j.key("midiAvailable"), j.boolean(midiAvailable);
  j.key("loadingStepCount"), j.integer(loadingStepCount);
}

}  // namespace

// now is only copied into the output; the callers choose it, the headless clock for a script's
// dump command and the last tick for a replay. The order of the calls below is the order of the
// members in the text.
std::string dumpState(uint32_t now) {
  Json j;
  j.open('{');
  dumpLoop(j, now);
  dumpGame(j);
  dumpBomb(j);
  dumpWell(j);
  dumpFloatingText(j);
  dumpMenus(j);
  dumpNameEntry(j);
  dumpSound(j);
  j.close('}');
  return j.out;
}
