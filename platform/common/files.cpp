// Files of the game folder. The core names them in its own form, folder and file joined by a
// backslash ("data\\local.dat"); this is the one place where such a name becomes a path. Writing is "existing file
// only" and goes through a temporary file and a rename, so a crash in the middle of saving never leaves a half-written
// file behind.
#include "platform/files.h"
#include "platform/journal/backend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "fileio/temporaries.h"
#include "fileio/write_all.h"
#include "platform/common/files_hook.h"

namespace platform {

namespace {

std::function<bool()> beforeRenameHook;
int writeError = 0;  // why the last rewrite failed (errno), 0 when it worked

// What a rewrite keeps of an old file beyond the part it writes: a small tail, so that a huge
// (or sparse) file costs no more than its cap; the rest is dropped.
constexpr off_t kKeptTail = 64 * 1024;

// Notes why a step failed, before any clean-up can change errno.
bool failedWith(int error) {
  writeError = error != 0 ? error : EIO;
  return false;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; false when the close reported an error (data may not have been written).
  bool reset() {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
};

// Opens an existing regular file; O_NONBLOCK keeps a FIFO or device from blocking the open.
Descriptor openRegular(const std::string& path, int mode, struct stat* info = nullptr) {
  Descriptor fd(::open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return fd;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Descriptor();
  if (info) *info = st;
  return fd;
}

// Copies what `from` holds beyond offset, up to kKeptTail bytes of it, to the end of `to`.
bool copyTail(int from, off_t offset, int to) {
  uint8_t buffer[16384];
  for (const off_t end = offset + kKeptTail; offset < end;) {
    const ssize_t n = ::pread(from, buffer, std::min<size_t>(sizeof buffer, static_cast<size_t>(end - offset)), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!fileio::writeAll(to, buffer, static_cast<size_t>(n))) return false;
    offset += n;
  }
  return true;
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string hostPath(std::string_view gameName) {
  std::string path(gameName);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string hostProgramPath(std::string_view gameName) {
  std::string path = hostPath(gameName);
  constexpr std::string_view suffix = ".exe";
  if (path.size() > suffix.size() && path.ends_with(suffix)) path.resize(path.size() - suffix.size());
  return path;
}

std::optional<std::vector<uint8_t>> backend::readFileStart(std::string_view gameName, size_t maxBytes) {
  Descriptor fd = openRegular(hostPath(gameName), O_RDONLY);
  if (!fd.valid()) return std::nullopt;
  std::vector<uint8_t> bytes(maxBytes);
  size_t got = 0;
  while (got < maxBytes) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, maxBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool backend::canOpenForReading(std::string_view gameName) { return openRegular(hostPath(gameName), O_RDONLY).valid(); }

namespace {

// The file, opened for reading and writing and locked against every other rewrite of it. A rewrite
// renames a new file over the old one, so a lock won on a file that has since been replaced locks
// nothing: it is let go and taken again on the file the name now leads to.
struct LockedFile {
  Descriptor fd;
  struct stat info {};
  bool locked = false;  // false: the lock could not be had in time (the rewrite goes on without)
};

constexpr int kLockWaitMs = 10000;  // a rewrite holds the lock for milliseconds

std::optional<LockedFile> lockExisting(const std::string& target) {
  for (int waited = 0;;) {
    LockedFile file;
    file.fd = openRegular(target, O_RDWR, &file.info);
    if (!file.fd.valid()) return std::nullopt;
    if (::flock(file.fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) return file;
      ::usleep(10000);
      waited += 10;
      continue;
    }
    struct stat now {};
    if (::stat(target.c_str(), &now) == 0 && now.st_dev == file.info.st_dev && now.st_ino == file.info.st_ino) {
      file.locked = true;
      return file;
    }
  }
}

// The file a game name leads to: a link is followed, so the player's own arrangement (a settings
// file kept elsewhere) stays. Empty when the name leads nowhere.
std::string resolvedPath(std::string_view gameName) {
  char resolved[PATH_MAX];
  if (!::realpath(hostPath(gameName).c_str(), resolved)) return {};
  return resolved;
}

std::string baseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Writes content (and, with keepTail, whatever the old file held beyond it) to a temporary file
// beside target and renames it over target; the caller holds the old file open, and locked.
bool replaceWith(const std::string& target, const LockedFile& old, std::span<const uint8_t> content, bool keepTail) {
  const std::string folder = parentOf(target);
  std::string tempName = folder + "/." + baseOf(target) + ".XXXXXX";
  Descriptor temp(::mkostemp(tempName.data(), O_CLOEXEC));
  if (!temp.valid()) return failedWith(errno);

  bool ok = fileio::writeAll(temp.get(), content.data(), content.size()) &&
            (!keepTail || copyTail(old.fd.get(), static_cast<off_t>(content.size()), temp.get()));
  if (ok) {
    // The same owner (where this process may set it) and permissions as the file it replaces.
    if (old.info.st_uid != ::geteuid() || old.info.st_gid != ::getegid()) {
      [[maybe_unused]] const int owned = ::fchown(temp.get(), old.info.st_uid, old.info.st_gid);
    }
    ok = ::fchmod(temp.get(), old.info.st_mode & 07777) == 0 && ::fsync(temp.get()) == 0;
  }
  if (!ok) failedWith(errno);
  if (!temp.reset() && ok) ok = failedWith(errno);
  if (ok && beforeRenameHook && !beforeRenameHook()) ok = failedWith(errno);
  if (ok && ::rename(tempName.c_str(), target.c_str()) != 0) ok = failedWith(errno);
  if (!ok) {
    ::unlink(tempName.c_str());
    return false;
  }
  // The rename itself reaches the disk only with the folder.
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return true;
}

}  // namespace

bool backend::overwriteExistingFile(std::string_view gameName, std::span<const uint8_t> content) {
  writeError = 0;
  const std::string target = resolvedPath(gameName);
  if (target.empty()) return failedWith(errno);
  // The file must exist and be one the game may read and write, as opening it in place would need.
  const std::optional<LockedFile> old = lockExisting(target);
  if (!old) return failedWith(errno);
  return replaceWith(target, *old, content, true);
}

bool backend::updateExistingFile(std::string_view gameName, size_t maxBytes,
                                 const std::function<std::vector<uint8_t>(std::span<const uint8_t> current)>& update) {
  writeError = 0;
  const std::string target = resolvedPath(gameName);
  if (target.empty()) return failedWith(errno);
  const std::optional<LockedFile> old = lockExisting(target);
  if (!old) return failedWith(errno);
  std::vector<uint8_t> current;
  try {
    current.resize(std::min<uint64_t>(maxBytes, old->info.st_size > 0 ? uint64_t(old->info.st_size) : 0));
  } catch (const std::bad_alloc&) {
    return failedWith(ENOMEM);
  }
  size_t got = 0;
  while (got < current.size()) {
    const ssize_t n = ::pread(old->fd.get(), current.data() + got, current.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  current.resize(got);
  const std::vector<uint8_t> content = update(current);
  return replaceWith(target, *old, content, false);
}

void backend::removeStaleTemporaries(std::string_view gameName) {
  const std::string target = resolvedPath(gameName);
  if (target.empty()) return;
  // Every rewrite holds the lock while its temporary file exists, so with the lock held here any
  // such file left is one whose rewrite was stopped.
  const std::optional<LockedFile> file = lockExisting(target);
  if (!file || !file->locked) return;
  fileio::removeTemporariesOf(parentOf(target), baseOf(target));
}

int backend::lastWriteError() { return writeError; }

void setBeforeRenameHook(std::function<bool()> hook) { beforeRenameHook = std::move(hook); }

}  // namespace platform
