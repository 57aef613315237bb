#include "inet/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio/temporaries.h"
#include "fileio/write_all.h"

namespace inet {

namespace {

std::string systemError(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

// A link is kept a link: its target is what is replaced, as the game's own writer does. False
// when the link leads nowhere.
bool replacedPath(const std::filesystem::path& link, std::filesystem::path& target, std::string& error) {
  target = link;
  std::error_code ec;
  if (!std::filesystem::is_symlink(link, ec)) return true;
  target = std::filesystem::canonical(link, ec);
  if (!ec) return true;
  error = link.string() + " is a link to a file that cannot be found";
  return false;
}

// The old file stays locked until the new one is in its place, so two updates run one after the
// other; with the lock held, a temporary file beside it is one an update stopped midway left.
class OldFileLock {
 public:
  // False when the old file is there but is no regular file.
  bool take(const std::filesystem::path& target, const std::filesystem::path& dir, std::string& error) {
    fd_ = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return true;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      release();
      error = "cannot replace " + target.string() + " (it is not a regular file)";
      return false;
    }
    if (::flock(fd_, LOCK_EX) == 0) fileio::removeTemporariesOf(dir.string(), target.filename().string());
    return true;
  }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  ~OldFileLock() { release(); }

 private:
  int fd_ = -1;
};

// Writes bytes to the temporary file fd (named tmp), with the old file's mode, through to the
// disk, and closes it.
bool writeTemporary(int fd, const std::string& tmp, const std::filesystem::path& target,
                    std::span<const unsigned char> bytes, std::string& error) {
  struct stat old;
  mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  bool ok = fchmod(fd, mode) == 0 && fileio::writeAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  if (!ok) error = systemError("cannot write " + tmp);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = systemError("cannot write " + tmp);
  }
  return ok;
}

// Makes a rename in dir itself durable.
void syncFolder(const std::filesystem::path& dir) {
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace

bool replaceFileAtomically(const std::filesystem::path& link, std::span<const unsigned char> bytes,
                           std::string& error) {
  std::filesystem::path target;
  if (!replacedPath(link, target, error)) return false;
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  OldFileLock lock;
  if (!lock.take(target, dir, error)) return false;
  std::string tmp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    error = systemError("cannot write in " + dir.string());
    return false;
  }
  bool ok = writeTemporary(fd, tmp, target, bytes, error);
  if (ok && std::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = systemError("cannot replace " + target.string());
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  lock.release();
  syncFolder(dir);
  return true;
}

}  // namespace inet
