// Until the files are read and written, every run starts with blank tables.
#include "persist/highscore_files.h"

#include "persist/highscores.h"

bool readHighScores() {
  setBlankHighScores();
  return true;
}

void writeHighScores() {}
