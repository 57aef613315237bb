#include "scores/game_folder.h"

#include <filesystem>
#include <set>

namespace scores {

namespace fs = std::filesystem;

namespace {

// The installed folder holds the game's data.
bool isGameFolder(const fs::path& installed, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(installed / "data", ec)) {
    error = installed.string() + " is no game folder (it has no data folder)";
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

}  // namespace

bool prepareGameFolder(const std::string& installedText, const std::string& whereText, std::string& error) {
  std::error_code ec;
  const fs::path installed = fs::absolute(installedText, ec).lexically_normal();
  const fs::path where = fs::absolute(whereText, ec).lexically_normal();
  // No first start is needed: a replay converts the pictures the first start would make.
  return isGameFolder(installed, error) && placeGameFiles(installed, where, error);
}

}  // namespace scores
