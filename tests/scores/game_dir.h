// A game folder for the tests' replays, made once per test program from the staged game as the
// server makes its own (scores/game_folder.h), removed at exit.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "scores/game_folder.h"

inline std::string makeGameFolder() {
  char pattern[] = "/tmp/quorix-game-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
  std::string error;
  if (!scores::prepareGameFolder(QUORIX_GAME_FOLDER, pattern, error)) throw std::runtime_error(error);
  return pattern;
}

inline const std::string& replayGameFolder() {
  static const std::string dir = [] {
    std::string d = makeGameFolder();
    static std::string removeAtExit = d;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return d;
  }();
  return dir;
}
