// Folders of a test's own: a temporary folder, and an empty game folder that is the current
// directory while it lives (the game opens its files relative to the current directory).
#pragma once
#include <filesystem>
#include <string>

namespace testsupport {

// Under the system's temporary directory, removed with everything in it at the end.
class TempFolder {
 public:
  // tag names the folder ("quorix-TAG-XXXXXX"), so a folder left by a killed test says whose it is.
  explicit TempFolder(const std::string& tag);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An empty game folder with its data/ folder, the current directory from construction until it
// goes (the previous one is restored first, then the folder is removed).
class CurrentGameFolder {
 public:
  explicit CurrentGameFolder(const std::string& tag);
  ~CurrentGameFolder();
  CurrentGameFolder(const CurrentGameFolder&) = delete;
  CurrentGameFolder& operator=(const CurrentGameFolder&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path data() const { return path() / "data"; }

 private:
  std::filesystem::path previous_;
  TempFolder folder_;
};

}  // namespace testsupport
