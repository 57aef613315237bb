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
  // The tests write their own inet.ini: a copy, so that writing it never reaches the staged
  // game's own through the link (tests running at once would overwrite each other's).
  const std::filesystem::path ini = std::filesystem::path(pattern) / "inet.ini";
  std::error_code ec;
  if (std::filesystem::is_symlink(ini, ec)) {
    std::filesystem::remove(ini, ec);
    std::filesystem::copy_file(std::filesystem::path(QUORIX_GAME_FOLDER) / "inet.ini", ini, ec);
  }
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
