// The whole game, run by game-script in a private copy of the staged game folder: one script at
// a time, or live, step by step through its standard input.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace testsupport {

using Json = nlohmann::json;
using Bytes = std::vector<uint8_t>;

// A temporary folder holding a copy of the staged game folder (game/) and, beside it, the
// scripts, logs and dumps of the runs, so that they never show among the game's files. The
// programs these runs never start (the game itself, the launcher, inet) are left out. A build
// without the data generators (the sanitizer build) takes the pictures and sounds of another
// build's data folder.
class GameFolder {
 public:
  GameFolder();

  // A path in the game folder; path() is the folder itself, where game-script runs.
  std::filesystem::path game(const std::string& relative = "") const { return folder_.path() / "game" / relative; }
  std::filesystem::path path() const { return game(); }
  // A path beside the game folder: a script names it "../NAME".
  std::filesystem::path beside(const std::string& name) const { return folder_.path() / name; }

  Bytes read(const std::string& relative) const;
  void write(const std::string& relative, const Bytes& bytes) const;
  bool exists(const std::string& relative) const;
  void remove(const std::string& relative) const;
  // A JSON file in the game folder (as "dump NAME" writes it).
  Json readJson(const std::string& relative) const;
  // A JSON file beside the game folder (as "dump ../NAME" writes it).
  Json dump(const std::string& name) const;

 private:
  TempFolder folder_;
};

struct GameRun {
  int exitCode = -1;   // game-script's own exit status; 128 + the signal that ended it
  std::string log;     // its standard output
  std::string errors;  // its standard error
  // The log lines holding text, in order.
  std::vector<std::string> lines(const std::string& text) const;
  bool has(const std::string& text) const { return !lines(text).empty(); }
};

// Runs game-script --dir game/ on the whole script. extraEnvironment: NAME=VALUE entries to add.
GameRun runGame(const GameFolder& folder, const std::string& script,
                const std::vector<std::string>& extraEnvironment = {});

// How many lines of a log contain the text.
int countLines(const std::string& log, const std::string& text);

// A game driven step by step through game-script's standard input.
class LiveGame {
 public:
  explicit LiveGame(const GameFolder& folder, const std::string& setup = "");
  ~LiveGame();
  LiveGame(const LiveGame&) = delete;
  LiveGame& operator=(const LiveGame&) = delete;
  void send(const std::string& commands);
  // Dumps the state now and reads it. When game-script has ended instead, throws, keeping what
  // was sent in a script file named in the message, to replay the failure with game-script.
  Json dump();
  // Ends the script (the game is dropped) and returns the exit code and the log.
  GameRun finish();

 private:
  const GameFolder& folder_;
  pid_t pid_ = -1;
  FILE* input_ = nullptr;
  int dumps_ = 0;
  std::filesystem::path logPath_, errorPath_;
  std::string transcript_;
};

// The bytes of a text.
inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
// Bytes that look like nothing in particular, the same on every run.
Bytes noise(size_t size, uint32_t seed);

}  // namespace testsupport
