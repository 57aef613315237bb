// Files of the game folder. The game names them as it always has ("data\\local.dat"); this is
// the one place where such a name becomes a path here. Writing is "existing file only" and
// goes through a temporary file and a rename, so a crash in the middle of saving never leaves
// a half-written file behind.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/common/files_hook.h"

namespace platform {

namespace {

std::function<bool()> beforeRenameHook;

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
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

bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies everything of `from` beyond offset to the end of `to`.
bool copyTail(int from, off_t offset, int to) {
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(to, buffer, static_cast<size_t>(n))) return false;
    offset += n;
  }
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

std::optional<std::vector<uint8_t>> readFileStart(std::string_view gameName, size_t maxBytes) {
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

bool canOpenForReading(std::string_view gameName) { return openRegular(hostPath(gameName), O_RDONLY).valid(); }

bool overwriteExistingFile(std::string_view gameName, std::span<const uint8_t> content) {
  // A link is followed, so the player's own arrangement (a settings file kept elsewhere) stays.
  char resolved[PATH_MAX];
  if (!::realpath(hostPath(gameName).c_str(), resolved)) return false;
  const std::string target = resolved;

  // The file must exist and be one the game may read and write, as opening it in place would need.
  struct stat old {};
  Descriptor oldFile = openRegular(target, O_RDWR, &old);
  if (!oldFile.valid()) return false;

  const std::string folder = parentOf(target);
  std::string tempName = folder + "/." + target.substr(target.rfind('/') + 1) + ".XXXXXX";
  Descriptor temp(::mkostemp(tempName.data(), O_CLOEXEC));
  if (!temp.valid()) return false;

  bool ok = writeAll(temp.get(), content.data(), content.size()) &&
            copyTail(oldFile.get(), static_cast<off_t>(content.size()), temp.get());
  if (ok) {
    // The same owner (where this process may set it) and permissions as the file it replaces.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] const int owned = ::fchown(temp.get(), old.st_uid, old.st_gid);
    }
    ok = ::fchmod(temp.get(), old.st_mode & 07777) == 0 && ::fsync(temp.get()) == 0;
  }
  ok = temp.reset() && ok;
  oldFile.reset();
  if (ok && beforeRenameHook) ok = beforeRenameHook();
  if (ok) ok = ::rename(tempName.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tempName.c_str());
    return false;
  }
  // The rename itself reaches the disk only with the folder.
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return true;
}

void setBeforeRenameHook(std::function<bool()> hook) { beforeRenameHook = std::move(hook); }

}  // namespace platform
