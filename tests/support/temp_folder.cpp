/*
 * Makes uniquely named temporary folders and deletes them on destruction; one class also changes
 * the process's current directory while it lives.
 */
#include "temp_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace testsupport {

TempFolder::TempFolder(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("quorix-" + tag + "-XXXXXX")).string();
  // mkdtemp writes the real name over the Xs in place.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // A failed removal is dropped here, not thrown from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

CurrentGameFolder::CurrentGameFolder(const std::string& tag)
    : previous_(std::filesystem::current_path()), folder_(tag) {
  std::filesystem::create_directories(data());
  std::filesystem::current_path(path());
}

CurrentGameFolder::~CurrentGameFolder() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace testsupport
