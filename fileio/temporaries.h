// The temporary files our programs write beside a file before renaming them over it: ".NAME.XXXXXX"
// (mkstemp's six letters and digits) in NAME's folder. A program stopped between the two (killed,
// the machine off) leaves one behind; the next run removes them, holding whatever lock keeps the
// rewrites of NAME from running at the same time, so it never takes one still being written.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <string_view>

namespace fileio {

inline bool isTemporaryOf(std::string_view entry, std::string_view base) {
  if (entry.size() != base.size() + 8 || entry[0] != '.' || entry.substr(1, base.size()) != base ||
      entry[base.size() + 1] != '.')
    return false;
  for (char c : entry.substr(base.size() + 2))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Removes the regular files of folder that are temporaries of base.
inline void removeTemporariesOf(const std::string& folder, std::string_view base) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryOf(entry->d_name, base)) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

}  // namespace fileio
