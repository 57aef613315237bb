/*
 * Runs the game-script program on a throwaway copy of the game folder and hands back its exit
 * code, log and errors. A script runs either whole, through the shell, or step by step, with
 * commands written to a pipe and state read back from dump files. Both ways write into the
 * GameFolder, which must outlive a LiveGame because that keeps a reference to it. Closing the pipe
 * is what ends a live script, so it comes before waiting for the process.
 */
#include "game_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
extern char** environ;

namespace {

// A file that does not exist yet reads as an empty string, which dump relies on while it polls.
std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// Retries when a signal interrupts the wait. Death by a signal is reported the shell's way, as 128
// plus its number: signal 11 gives 139.
int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace

GameFolder::GameFolder() {
  std::random_device device;
  // The process id and a random number keep test processes that run at the same time out of each
  // other's folders.
  path_ = fs::temp_directory_path() / ("quorix-e2e-" + std::to_string(getpid()) + "-" + std::to_string(device()));
  fs::create_directories(path_);
  for (const auto& entry : fs::directory_iterator(STAGE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == "game" || name == "launcher") continue;
    fs::copy(entry.path(), path_ / name, fs::copy_options::recursive);
  }
  // Data kept apart from the stage is merged in; where both have a file, the staged one stays.
  if (fs::path(DATA_DIR) != fs::path(STAGE_DIR) / "data" && fs::is_directory(DATA_DIR))
    fs::copy(DATA_DIR, path_ / "data", fs::copy_options::recursive | fs::copy_options::skip_existing);
}

GameFolder::~GameFolder() {
  // The error code overload does not throw on a failed removal, which in a destructor would end
  // the process.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Json GameFolder::readJson(const std::string& name) const { return Json::parse(readFile(path_ / name)); }

RunResult runScript(const GameFolder& folder, const std::string& script, const std::string& environment) {
  const fs::path scriptPath = folder.path() / "test.script";
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // shell starts.
  std::ofstream(scriptPath, std::ios::binary) << script;
  const std::string command = environment + " '" GAME_SCRIPT "' --dir '" + folder.path().string() + "' '" +
                              scriptPath.string() + "' > '" + (folder.path() / "log.txt").string() + "' 2> '" +
                              (folder.path() / "errors.txt").string() + "'";
  const int status = std::system(command.c_str());
  RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(folder.path() / "log.txt"),
                   readFile(folder.path() / "errors.txt")};
  return result;
}

int countLines(const std::string& log, const std::string& text) {
  std::istringstream lines(log);
  int count = 0;
  // A line counts once, however often the text occurs in it.
  for (std::string line; std::getline(lines, line);) count += line.find(text) != std::string::npos;
  return count;
}

LiveGame::LiveGame(const GameFolder& folder, const std::string& setup) : folder_(folder) {
  logPath_ = folder.path() / "live-log.txt";
  errorPath_ = folder.path() / "live-errors.txt";
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
  // Without this the child would hold a write end of its own input and not see its end, and finish
  // would wait forever.
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string dir = folder.path().string();
  const char* argv[] = {GAME_SCRIPT, "--dir", dir.c_str(), "-", nullptr};
  if (posix_spawn(&pid_, GAME_SCRIPT, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
    throw std::runtime_error("cannot start game-script");
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[0]);
  input_ = fdopen(pipeEnds[1], "w");
  send(setup);
}

LiveGame::~LiveGame() {
  if (input_) finish();
}

void LiveGame::send(const std::string& commands) {
  transcript_ += commands;
  std::fputs(commands.c_str(), input_);
  // Unflushed commands would stay in this process while dump waits for their result.
  std::fflush(input_);
}

Json LiveGame::dump() {
  // A new name for each dump, so an earlier state cannot be taken for this one.
  const std::string name = "live-dump-" + std::to_string(dumps_++) + ".json";
  const fs::path path = folder_.path() / name;
  send("dump " + name + "\n");
  // A long wait in a slow (sanitizer) build can take minutes; the game ending is noticed at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string content = readFile(path);
    // A closing newline is taken as the sign that the dump is complete; until then the file is
    // read again.
    if (!content.empty() && content.back() == '\n') {
      fs::remove(path);
      return Json::parse(content);
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The process has been reaped here, so finish must not wait for it again; it returns -1 as
      // the code instead.
      pid_ = -1;
      // Keep what was sent, so that the failure can be replayed with game-script.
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

RunResult LiveGame::finish() {
  std::fclose(input_);
  // The null pointer tells the destructor that the script has already been finished.
  input_ = nullptr;
  const int code = pid_ > 0 ? waitFor(pid_) : -1;
  pid_ = -1;
  return {code, readFile(logPath_), readFile(errorPath_)};
}
