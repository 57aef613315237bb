/*
 * Keeps the high-score tables in memory, sorted from the highest score down, with a new score
 * placed below equal ones. insertHighScore opens a row and notes it in game.nameEntryRow,
 * typeNameKey fills a separate buffer, and finishNameEntry copies that into the row and sets
 * nameEntryRow back to -1, so they must run in that order.
 */
#include "persist/highscores.h"

#include <cstring>
#include <initializer_list>

#include "platform/keys.h"
#include "rules/effects.h"
#include "rules/game_state.h"

HighScoreState highScores;

static HighScoreTable& localTable(int difficulty) { return highScores.localScores[difficulty]; }

int highScorePlace(int score) {
  const HighScoreTable& table = localTable(game.difficulty);
  int place = 0;
  while (place < highScoreRows && table.entries[place].score >= score) ++place;
  // Places count from 1. With 900, 700 and 400 in the table, 500 passes two rows and gets place 3.
  // During name entry the score's own row is already counted, so nothing is added.
  if (game.nameEntryRow == -1) place += 1;
  return place;
}

const char* placeMessage(int place) {
  static const char* const messages[highScoreRows] = {
      "You on the first place !", "You on the second place !", "You on the third place !", "You on the 4th place !",
      "You on the 5th place !",   "You on the 6th place !",    "You on the 7th place !",   "You on the 8th place !",
      "You on the 9th place !",   "You on the 10th place !",
  };
  if (place < 1 || place > highScoreRows) return "";
  return messages[place - 1];
}

void announcePlace() {
  const int place = highScorePlace(game.score.get());
  // A smaller number is a better place, so only an improvement is announced, and falling back is
  // silent.
  if (place >= game.bestPlaceAnnounced) return;
  game.bestPlaceAnnounced = place;
  if (place <= highScoreRows) showFloatingText(310, 70, 14, 3, 10, 200, 0, placeMessage(place), FontId::Small);
}

void insertHighScore(int finalScore) {
  // A score changed in memory does not match the points the rules awarded, which are
  // tallied apart under another bias: such a score counts only as far as it was earned.
  const int awarded = game.awardedPoints.get();
  if (finalScore > awarded) finalScore = awarded;
  game.score.set(finalScore);

  HighScoreTable& table = localTable(game.difficulty);
  int row = 0;
  while (row < highScoreRows && table.entries[row].score >= finalScore) ++row;
  if (row == highScoreRows) return;
  // Working from the bottom up copies each row before it is overwritten; the last one drops out.
  for (int moved = highScoreRows - 2; moved >= row; --moved) table.entries[moved + 1] = table.entries[moved];
  table.entries[row].score = finalScore;
  game.nameEntryRow = row;
  highScores.nameEntryLength = 0;
  highScores.nameEntryText[0] = '\0';
  // The name goes into this table even if game.difficulty changes before the entry is finished.
  game.playedDifficulty = game.difficulty;
}

void typeNameKey(uint32_t key) {
  if (key == vk::Back) {
    if (highScores.nameEntryLength > 0) highScores.nameEntryLength -= 1;
    return;
  }
  if (highScores.nameEntryLength >= maxNameLength) return;
  const bool typeable = key == vk::Space || (key >= vk::Digit0 && key <= vk::Digit0 + 9) ||
                        (key >= vk::LetterA && key <= vk::LetterA + 25);
  if (!typeable) return;
  // The virtual-key codes of digits, capital letters and space equal their ASCII codes, so names
  // hold capitals only.
  highScores.nameEntryText[highScores.nameEntryLength] = static_cast<char>(key);
  highScores.nameEntryLength += 1;
}

void finishNameEntry() {
  char* text = highScores.nameEntryText;
  text[highScores.nameEntryLength] = '\0';
  bool blank = true;
  for (int i = 0; i < highScores.nameEntryLength; ++i) blank &= text[i] == ' ';
  if (blank) std::strcpy(text, "NONAME");
  // nameEntryRow must name a row here; at -1 this would index before the table.
  HighScoreEntry& entry = localTable(game.playedDifficulty).entries[game.nameEntryRow];
  // Clearing the whole field matters because the score files compare names over their full size.
  std::memset(entry.name, 0, sizeof entry.name);
  std::memcpy(entry.name, text, std::strlen(text));  // at most 12 characters
  game.nameEntryRow = -1;
}

void blinkNameCursor() {
  highScores.nameCursorTicks += 1;
  if (highScores.nameCursorTicks < 5) return;
  highScores.nameCursorTicks = 0;
  highScores.nameCursorVisible = !highScores.nameCursorVisible;
}

// Must run before the files are loaded, as a missing or short file leaves its tables untouched.
void setBlankHighScores() {
  for (HighScoreSet* set : {&highScores.localScores, &highScores.internetScores})
    for (HighScoreTable& table : *set)
      for (HighScoreEntry& entry : table.entries) {
        std::memset(entry.name, 0, sizeof entry.name);
        entry.name[0] = ' ';
        entry.score = 0;
      }
}
