// The folder a fuzz target writes its files in, and the write itself. The folder is memory-backed
// where the system has it (every save flushes to disk, which is all a disk would add to the run's
// time) and removed when the run ends.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// Makes quorix-NAME-fuzz-XXXXXX; once per run.
inline std::string scratchFolder(const char* name) {
  static std::string made;
  if (!made.empty()) std::abort();
  std::error_code ec;
  const std::filesystem::path base = access("/dev/shm", W_OK) == 0 && std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string folder = (base / ("quorix-" + std::string(name) + "-fuzz-XXXXXX")).string();
  if (!mkdtemp(folder.data())) std::abort();
  made = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
  return folder;
}

// The file holds exactly these bytes; a write that cannot be made ends the run.
inline void writeFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace fuzz
