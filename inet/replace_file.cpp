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

}  // namespace

bool replaceFileAtomically(const std::filesystem::path& link, std::span<const unsigned char> bytes,
                           std::string& error) {
  // A link is kept a link: its target is what is replaced, as the game's own writer does.
  std::filesystem::path target = link;
  std::error_code ec;
  if (std::filesystem::is_symlink(link, ec)) {
    target = std::filesystem::canonical(link, ec);
    if (ec) {
      error = link.string() + " is a link to a file that cannot be found";
      return false;
    }
  }
  std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  // The old file stays locked until the new one is in its place, so two updates run one after the
  // other; with the lock held, a temporary file beside it is one an update stopped midway left.
  int lockFd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (lockFd >= 0) {
    struct stat st;
    if (::fstat(lockFd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(lockFd);
      error = "cannot replace " + target.string() + " (it is not a regular file)";
      return false;
    }
    if (::flock(lockFd, LOCK_EX) == 0) fileio::removeTemporariesOf(dir.string(), target.filename().string());
  }
  auto unlock = [&] {
    if (lockFd >= 0) ::close(lockFd);
  };
  std::string tmp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    error = systemError("cannot write in " + dir.string());
    unlock();
    return false;
  }
  struct stat old;
  mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  bool ok = fchmod(fd, mode) == 0 && fileio::writeAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  if (!ok) error = systemError("cannot write " + tmp);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = systemError("cannot write " + tmp);
  }
  if (ok && std::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = systemError("cannot replace " + target.string());
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    unlock();
    return false;
  }
  unlock();
  // Make the rename itself durable.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace inet
