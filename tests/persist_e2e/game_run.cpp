/*
 * Gives a test its own copy of the staged game folder and runs the game-script program in it as a
 * child process. Constructing a GameCopy fills the folder, and its destructor deletes it, so
 * results must be read while the copy lives. runGame() writes the script beside the folder, waits
 * for the child to end and returns its exit status and captured output. Files the run changed or
 * dumped are then read through the same GameCopy.
 */
#include "game_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

// A file that cannot be opened gives an empty text, not an exception. Callers tell missing from
// empty with exists(), and dump() of a missing file fails in the JSON parser.
std::string readText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

GameCopy::GameCopy() {
  // The process id and a random number together keep the folders of parallel test programs apart.
  std::random_device device;
  root_ =
      fs::temp_directory_path() / ("quorix-persist-e2e-" + std::to_string(getpid()) + "-" + std::to_string(device()));
  fs::create_directories(root_ / "game");
  for (const auto& entry : fs::directory_iterator(STAGE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == "game" || name == "launcher" || name == "inet") continue;  // programs these runs never start
    // Symbolic links are copied as links, not as the files they point to.
    fs::copy(entry.path(), root_ / "game" / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

GameCopy::~GameCopy() {
  // The overload with an error code does not throw on a failed removal, which matters in a
  // destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

Bytes GameCopy::read(const std::string& relative) const {
  const std::string text = readText(game(relative));
  return Bytes(text.begin(), text.end());
}

void GameCopy::write(const std::string& relative, const Bytes& bytes) const {
  std::ofstream file(game(relative), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One check covers both steps: a failed open leaves the stream in a failed state, and so does a
  // failed write.
  if (!file) throw std::runtime_error("cannot write " + relative);
}

bool GameCopy::exists(const std::string& relative) const { return fs::exists(game(relative)); }

// Works for files and whole folders, and a path that does not exist is no error.
void GameCopy::remove(const std::string& relative) const { fs::remove_all(game(relative)); }

Json GameCopy::dump(const std::string& name) const { return Json::parse(readText(beside(name))); }

std::vector<std::string> GameRun::lines(const std::string& text) const {
  std::vector<std::string> found;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

GameRun runGame(const GameCopy& copy, const std::string& script, const std::vector<std::string>& extraEnvironment) {
  const fs::path scriptPath = copy.beside("test.script"), logPath = copy.beside("log.txt"),
                 errorPath = copy.beside("errors.txt");
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the child starts.
  std::ofstream(scriptPath, std::ios::binary) << script;

  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  // The pointers are taken only once the vector has its final size, because growing it could move
  // the strings. The list must end with a null pointer.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string dir = copy.game().string(), scriptArg = scriptPath.string();
  const char* argv[] = {GAME_SCRIPT, "--dir", dir.c_str(), scriptArg.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Output goes to files instead of pipes, so a long log cannot block the child while the parent
  // merely waits.
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, GAME_SCRIPT, &actions, nullptr, const_cast<char**>(argv), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn() returns the error number itself and does not report through errno.
  if (spawned != 0) throw std::runtime_error("cannot start game-script");
  int status = 0;
  // A signal can interrupt the wait while the child still runs; only that error is retried.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("lost game-script");

  GameRun run;
  // A child killed by a signal gets 128 plus the signal number, as in a shell: signal 9 gives 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.log = readText(logPath);
  run.errors = readText(errorPath);
  return run;
}

Bytes noise(size_t size, uint32_t seed) {
  // The C++ standard fixes this generator's sequence, so a seed gives the same bytes with any
  // library. Each byte is the low 8 bits of one output.
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}
