// A private copy of the staged game folder and game-script runs in it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using Json = nlohmann::json;
using Bytes = std::vector<uint8_t>;

// A temporary directory holding a copy of the game folder (game/) and, beside it, the scripts,
// logs and dumps of the runs, so that they never show among the game's files. Removed afterwards.
class GameCopy {
 public:
  GameCopy();
  ~GameCopy();
  GameCopy(const GameCopy&) = delete;
  GameCopy& operator=(const GameCopy&) = delete;

  std::filesystem::path game(const std::string& relative = "") const { return root_ / "game" / relative; }
  std::filesystem::path beside(const std::string& name) const { return root_ / name; }

  Bytes read(const std::string& relative) const;
  void write(const std::string& relative, const Bytes& bytes) const;
  bool exists(const std::string& relative) const;
  void remove(const std::string& relative) const;
  // A dump written by a run (its name as the script's dump command gave it, relative to beside()).
  Json dump(const std::string& name) const;

 private:
  std::filesystem::path root_;
};

struct GameRun {
  int exitCode = -1;   // game-script's own exit status
  std::string log;     // its standard output
  std::string errors;  // its standard error
  // The log lines holding text, in order.
  std::vector<std::string> lines(const std::string& text) const;
  bool has(const std::string& text) const { return !lines(text).empty(); }
};

// Runs game-script --dir game/ on the script. Dump and shot files of the script are written
// beside the game folder: name them "../NAME". extraEnvironment: NAME=VALUE entries to add.
GameRun runGame(const GameCopy& copy, const std::string& script, const std::vector<std::string>& extraEnvironment = {});

// The bytes of a text.
inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
// Bytes that look like nothing in particular, the same on every run.
Bytes noise(size_t size, uint32_t seed);
