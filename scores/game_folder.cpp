#include "scores/game_folder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

extern char** environ;

namespace scores {

namespace fs = std::filesystem;

namespace {

// The installed folder holds the game's data and the program that starts it.
bool isGameFolder(const fs::path& installed, const fs::path& script, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(installed / "data", ec)) {
    error = installed.string() + " is no game folder (it has no data folder)";
    return false;
  }
  if (access(script.c_str(), X_OK) != 0) {
    error = "the game folder " + installed.string() + " has no game-script to start the game with";
    return false;
  }
  return true;
}

// A fresh folder as a player's is: the files the game writes are copies of its own, the rest links.
bool placeGameFiles(const fs::path& installed, const fs::path& where, std::string& error) {
  std::error_code ec;
  fs::remove_all(where, ec);
  fs::create_directories(where / "data", ec);
  if (ec) {
    error = "cannot make " + where.string() + ": " + ec.message();
    return false;
  }
  const std::set<fs::path> own = {"config.ini", "data/local.dat", "data/global.dat"};
  auto place = [&](const fs::path& from, const fs::path& relative) {
    if (ec) return;
    if (own.count(relative))
      fs::copy_file(from, where / relative, ec);
    else
      fs::create_symlink(from, where / relative, ec);
  };
  for (const auto& e : fs::directory_iterator(installed, ec))
    if (e.path().filename() != "data" && e.path().filename() != "replays") place(e.path(), e.path().filename());
  for (const auto& e : fs::directory_iterator(installed / "data", ec)) place(e.path(), "data" / e.path().filename());
  if (ec) {
    error = "cannot link the game's files into " + where.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The game's first start in the folder, headless: one short wait, then the script ends.
bool startGameOnce(const fs::path& script, const fs::path& where, std::string& error) {
  char scriptFile[] = "/tmp/quorix-scores-start-XXXXXX";
  const int fd = mkstemp(scriptFile);
  if (fd < 0 || write(fd, "wait 10\n", 8) != 8) {
    if (fd >= 0) close(fd);
    error = "cannot write the start-up script";
    return false;
  }
  close(fd);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string dir = where.string();
  char* const argv[] = {const_cast<char*>(script.c_str()), const_cast<char*>("--dir"), const_cast<char*>(dir.c_str()),
                        scriptFile, nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, script.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  unlink(scriptFile);
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "the game did not start in " + where.string();
    return false;
  }
  return true;
}

}  // namespace

bool prepareGameFolder(const std::string& installedText, const std::string& whereText, std::string& error) {
  std::error_code ec;
  const fs::path installed = fs::absolute(installedText, ec).lexically_normal();
  const fs::path where = fs::absolute(whereText, ec).lexically_normal();
  const fs::path script = installed / "game-script";
  return isGameFolder(installed, script, error) && placeGameFiles(installed, where, error) &&
         startGameOnce(script, where, error);
}

}  // namespace scores
