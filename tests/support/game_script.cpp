/*
 * Starts game-script as a child process on a private copy of the staged game and collects what it
 * prints. runGame writes a whole script to a file, waits for the child to end and reads its two
 * output files back. LiveGame keeps the child running on a pipe instead: send writes commands,
 * dump asks for a state file and polls until it is there, and finish closes the pipe, which ends
 * the script. The output files have fixed names beside the game folder, so a later run of the same
 * kind in that folder replaces them.
 */
#include "game_script.h"

#include "files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Exit code 3 stays 3; an end by signal 9 gives 137, as in a shell.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

int waitFor(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait, which is then repeated; another error, such as a child
  // already waited for, throws.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("lost game-script");
  return exitCodeOf(status);
}

// Starts game-script --dir DIR SCRIPT with standard input from stdinFd (or /dev/null when -1)
// and its output into the two files.
pid_t startGameScript(const GameFolder& folder, const std::string& script, int stdinFd, int closeFd,
                      const fs::path& logPath, const fs::path& errorPath, const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  // The pointers go into the strings, so they are taken only once the list is complete: growing it
  // later could move them.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string dir = folder.game().string();
  const char* argv[] = {GAME_SCRIPT, "--dir", dir.c_str(), script.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    // The child must drop its copy of the pipe's write end, or its input would not end when the
    // parent closes its own.
    posix_spawn_file_actions_addclose(&actions, closeFd);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, GAME_SCRIPT, &actions, nullptr, const_cast<char**>(argv), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start game-script");
  return pid;
}

}  // namespace

GameFolder::GameFolder() : folder_("game") {
  fs::create_directories(game());
  for (const auto& entry : fs::directory_iterator(STAGE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == "game" || name == "launcher" || name == "inet") continue;
    fs::copy(entry.path(), game(name), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  // Files the stage already has win; the other folder only fills in what is missing.
  if (fs::path(DATA_DIR) != fs::path(STAGE_DIR) / "data" && fs::is_directory(DATA_DIR))
    fs::copy(DATA_DIR, game("data"), fs::copy_options::recursive | fs::copy_options::skip_existing);
}

Bytes GameFolder::read(const std::string& relative) const { return bytesOf(readFile(game(relative))); }

void GameFolder::write(const std::string& relative, const Bytes& bytes) const {
  std::ofstream file(game(relative), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in error as well, so this one check covers a missing folder
  // too.
  if (!file) throw std::runtime_error("cannot write " + relative);
}

bool GameFolder::exists(const std::string& relative) const { return fs::exists(game(relative)); }

void GameFolder::remove(const std::string& relative) const { fs::remove_all(game(relative)); }

// A missing file reads as empty text, which the parser refuses with an exception.
Json GameFolder::readJson(const std::string& relative) const { return Json::parse(readFile(game(relative))); }

Json GameFolder::dump(const std::string& name) const { return Json::parse(readFile(beside(name))); }

std::vector<std::string> GameRun::lines(const std::string& text) const {
  std::vector<std::string> found;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

GameRun runGame(const GameFolder& folder, const std::string& script, const std::vector<std::string>& extraEnvironment) {
  const fs::path scriptPath = folder.beside("test.script"), logPath = folder.beside("log.txt"),
                 errorPath = folder.beside("errors.txt");
  writeFile(scriptPath, script);
  const pid_t pid = startGameScript(folder, scriptPath.string(), -1, -1, logPath, errorPath, extraEnvironment);
  GameRun run;
  run.exitCode = waitFor(pid);
  run.log = readFile(logPath);
  run.errors = readFile(errorPath);
  return run;
}

int countLines(const std::string& log, const std::string& text) {
  std::istringstream lines(log);
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.find(text) != std::string::npos;
  return count;
}

LiveGame::LiveGame(const GameFolder& folder, const std::string& setup) : folder_(folder) {
  logPath_ = folder.beside("live-log.txt");
  errorPath_ = folder.beside("live-errors.txt");
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
  pid_ = startGameScript(folder, "-", pipeEnds[0], pipeEnds[1], logPath_, errorPath_, {});
  close(pipeEnds[0]);
  input_ = fdopen(pipeEnds[1], "w");
  send(setup);
}

LiveGame::~LiveGame() {
  if (input_) finish();
}

void LiveGame::send(const std::string& commands) {
  // Recorded before writing, so the replay script includes the commands being sent when the game
  // ended.
  transcript_ += commands;
  std::fputs(commands.c_str(), input_);
  // The stream buffers, and without the flush dump would wait for a command still held here.
  std::fflush(input_);
}

Json LiveGame::dump() {
  const std::string name = "live-dump-" + std::to_string(dumps_++) + ".json";
  const fs::path path = folder_.beside(name);
  send("dump ../" + name + "\n");
  // A long wait in a slow (sanitizer) build can take minutes; the game ending is noticed at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string content = readFile(path);
    // A final newline is taken as the sign that the dump is complete; without it the file is read
    // again.
    if (!content.empty() && content.back() == '\n') {
      fs::remove(path);
      return Json::parse(content);
    }
    int status = 0;
    // Does not block: 0 means still running. Once the child is reaped, pid_ goes to -1 so that
    // finish does not wait for it again.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      const fs::path kept = fs::temp_directory_path() / ("quorix-failed-" + std::to_string(getpid()) + ".script");
      std::ofstream(kept, std::ios::binary) << transcript_;
      const std::string log = readFile(logPath_);
      throw std::runtime_error("game-script ended (status " + std::to_string(status) + "), replay " + kept.string() +
                               ": " + readFile(errorPath_) + log.substr(log.size() > 600 ? log.size() - 600 : 0));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  throw std::runtime_error("no dump from game-script");
}

GameRun LiveGame::finish() {
  // Closing must come before the wait: the child reads until its input ends, and the two would
  // otherwise wait for each other.
  std::fclose(input_);
  input_ = nullptr;
  GameRun run;
  run.exitCode = pid_ > 0 ? waitFor(pid_) : -1;
  pid_ = -1;
  run.log = readFile(logPath_);
  run.errors = readFile(errorPath_);
  return run;
}

Bytes noise(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

}  // namespace testsupport
