// Runs game-script on scripts in a private copy of the staged game folder.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

using Json = nlohmann::json;

// A fresh copy of the game folder in a temporary directory, removed afterwards.
class GameFolder {
 public:
  GameFolder();
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  Json readJson(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int exitCode;
  std::string log;     // standard output
  std::string errors;  // standard error
};

// Runs a whole script; the script's dump files are relative to the folder.
RunResult runScript(const GameFolder& folder, const std::string& script, const std::string& environment = "");

// How many log lines contain the text.
int countLines(const std::string& log, const std::string& text);

// A game driven step by step through game-script's standard input.
class LiveGame {
 public:
  explicit LiveGame(const GameFolder& folder, const std::string& setup = "");
  ~LiveGame();
  void send(const std::string& commands);
  // Dumps the state now and reads it.
  Json dump();
  // Ends the script (the game is dropped) and returns the exit code and the log.
  RunResult finish();

 private:
  const GameFolder& folder_;
  pid_t pid_ = -1;
  FILE* input_ = nullptr;
  int dumps_ = 0;
  std::filesystem::path logPath_, errorPath_;
  std::string transcript_;
};
