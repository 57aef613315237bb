// The replays folder's names and its keep policy.
#include "journal/replays.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace journal {

namespace {

// Splits "YYYYMMDD-HHMMSS[-N].qrj" into its stamp and clash number; false for any other name.
bool parseName(const std::string& name, std::string& stamp, long& n) {
  auto digits = [&](size_t from, size_t count) {
    if (from + count > name.size()) return false;
    for (size_t i = from; i < from + count; ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    return true;
  };
  if (!digits(0, 8) || name.size() < 19 || name[8] != '-' || !digits(9, 6)) return false;
  stamp = name.substr(0, 15);
  std::string rest = name.substr(15);
  if (rest == ".qrj") {
    n = 1;
    return true;
  }
  if (rest.size() < 6 || rest[0] != '-' || rest.compare(rest.size() - 4, 4, ".qrj") != 0) return false;
  std::string number = rest.substr(1, rest.size() - 5);
  if (number.empty() || number.size() > 6 || number[0] == '0') return false;
  for (char c : number)
    if (c < '0' || c > '9') return false;
  n = std::stol(number);
  return n >= 2;
}

}  // namespace

std::string journalName(std::time_t t, int n) {
  std::tm local{};
  localtime_r(&t, &local);
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::string s = name;
  if (n > 1) s += "-" + std::to_string(n);
  return s + ".qrj";
}

std::vector<ReplayFile> listReplays(const std::string& folder) {
  struct Entry {
    std::string stamp;
    long n;
    ReplayFile file;
  };
  std::vector<Entry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  while (dirent* e = ::readdir(dir)) {
    Entry entry;
    entry.file.name = e->d_name;
    if (!parseName(entry.file.name, entry.stamp, entry.n)) continue;
    entry.file.path = folder + "/" + entry.file.name;
    struct stat st {};
    if (::stat(entry.file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    Summary s = scanJournalFile(entry.file.path);
    entry.file.size = uint64_t(st.st_size);
    entry.file.kept = s.kept;
    entry.file.complete = s.complete;
    entry.file.readable = s.ok;
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.stamp != b.stamp ? a.stamp < b.stamp : a.n < b.n; });
  std::vector<ReplayFile> files;
  for (auto& e : entries) files.push_back(std::move(e.file));
  return files;
}

void pruneReplays(const std::string& folder, const std::string& current, const ReplaysPolicy& policy) {
  std::vector<ReplayFile> files = listReplays(folder);
  std::vector<bool> gone(files.size(), false);
  auto isCurrent = [&](const ReplayFile& f) { return !current.empty() && f.path == current; };
  size_t unkept = 0;
  for (const auto& f : files)
    if (!f.kept && !isCurrent(f)) ++unkept;
  // Oldest first: the unkept beyond the most recent ones go.
  for (size_t i = 0; i < files.size() && unkept > policy.keepRecent; ++i) {
    if (files[i].kept || isCurrent(files[i])) continue;
    gone[i] = true;
    --unkept;
  }
  uint64_t total = 0;
  for (size_t i = 0; i < files.size(); ++i)
    if (!gone[i]) total += files[i].size;
  // Still too big: the oldest unkept, then the oldest kept.
  for (bool kept : {false, true}) {
    for (size_t i = 0; i < files.size() && total > policy.maxBytes; ++i) {
      if (gone[i] || files[i].kept != kept || isCurrent(files[i])) continue;
      gone[i] = true;
      total -= files[i].size;
    }
  }
  for (size_t i = 0; i < files.size(); ++i)
    if (gone[i]) ::unlink(files[i].path.c_str());
}

std::unique_ptr<Writer> startRun(const std::string& folder, std::time_t start, const ReplaysPolicy& policy,
                                 const Writer::Options& options) {
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "Quorix: recording off: cannot make the folder %s: %s\n", folder.c_str(),
                 std::strerror(errno));
    return nullptr;
  }
  pruneReplays(folder, {}, policy);
  auto writer = std::make_unique<Writer>(options);
  std::string error;
  for (int n = 1; n <= 1000; ++n) {
    bool existed = false;
    if (writer->open(folder + "/" + journalName(start, n), error, existed)) return writer;
    if (!existed) break;
  }
  std::fprintf(stderr, "Quorix: recording off: %s\n", error.c_str());
  return nullptr;
}

void finishRun(std::unique_ptr<Writer> writer, const std::string& folder, const ReplaysPolicy& policy) {
  if (!writer) return;
  std::string path = writer->path();
  writer->close();
  writer.reset();
  pruneReplays(folder, path, policy);
}

}  // namespace journal
