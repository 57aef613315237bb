// Reading a file that someone else may have put in place: the game's data, its settings, a CUE
// sheet, a shortcut. The file is opened without blocking (a FIFO or a device never hangs the
// open), checked to be a regular file on the open descriptor (so nothing can be swapped in
// between), and read only up to a cap that fits what the file can be; running out of memory for
// it is one more reason to refuse it. Header-only, so that the game, its tools and libXon share it
// without linking anything.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace fileio {

enum class ReadStatus {
  Ok,
  Missing,     // cannot be opened (missing, no permission, a link that leads nowhere)
  NotRegular,  // a folder, a FIFO, a device, a socket
  TooLarge,    // more than the cap (whole reads only)
  NoMemory,    // the bytes could not be held
  ReadError,
};

struct ReadResult {
  ReadStatus status = ReadStatus::ReadError;
  std::vector<std::uint8_t> bytes;
  int error = 0;  // errno of a failed open or read
  bool ok() const { return status == ReadStatus::Ok; }
};

// What a failed read says after the file's name ("...: not a regular file").
inline std::string describe(const ReadResult& r) {
  switch (r.status) {
    case ReadStatus::Ok: return "read";
    case ReadStatus::Missing: return r.error ? std::strerror(r.error) : "cannot be opened";
    case ReadStatus::NotRegular: return "not a regular file";
    case ReadStatus::TooLarge: return "too large";
    case ReadStatus::NoMemory: return "not enough memory to read it";
    case ReadStatus::ReadError: return std::string("read error: ") + std::strerror(r.error);
  }
  return "cannot be read";
}

enum class ReadMode {
  Whole,  // a file larger than the cap is refused (TooLarge)
  Start,  // only the first maxBytes are wanted; the rest is never read
};

// Opens path for reading without blocking and gives the descriptor only when it is a regular
// file; -1 otherwise, with status saying why. The descriptor is the caller's to close.
inline int openRegularFile(const char* path, ReadStatus& status, int& error, struct stat* info = nullptr) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    status = ReadStatus::Missing;
    error = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    status = ReadStatus::NotRegular;
    error = 0;
    return -1;
  }
  // Reads of a regular file never wait anyway; a later reader of the descriptor expects blocking.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (info) *info = st;
  status = ReadStatus::Ok;
  error = 0;
  return fd;
}

// Reads a regular file of at most maxBytes (Whole) or its first maxBytes (Start).
inline ReadResult readRegularFile(const char* path, std::size_t maxBytes, ReadMode mode = ReadMode::Whole) {
  ReadResult r;
  struct stat st {};
  const int fd = openRegularFile(path, r.status, r.error, &st);
  if (fd < 0) return r;
  const std::uint64_t stated = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (mode == ReadMode::Whole && stated > maxBytes) {
    ::close(fd);
    r.status = ReadStatus::TooLarge;
    return r;
  }
  // The size stated now is only a hint: the file may grow or shrink while it is read.
  std::size_t capacity = static_cast<std::size_t>(stated < maxBytes ? stated : maxBytes);
  try {
    r.bytes.resize(capacity);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    r.status = ReadStatus::NoMemory;
    return r;
  }
  // A failed read or a full memory ends the read with nothing of the file kept.
  const auto fail = [&](ReadStatus status, int error) {
    ::close(fd);
    r.bytes = {};
    r.status = status;
    r.error = error;
    return r;
  };
  std::size_t got = 0;
  for (;;) {
    if (got == r.bytes.size()) {
      // Full as stated: look for more, up to one byte past the cap. A small read of its own finds
      // the end of a file that did not grow without moving what was read.
      const std::size_t room = maxBytes - got + (mode == ReadMode::Whole ? 1 : 0);
      if (room == 0) break;
      std::uint8_t more[4096];
      const ssize_t n = ::read(fd, more, room < sizeof more ? room : sizeof more);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(ReadStatus::ReadError, errno);
      if (n == 0) break;
      try {
        r.bytes.insert(r.bytes.end(), more, more + n);
      } catch (const std::bad_alloc&) {
        return fail(ReadStatus::NoMemory, 0);
      }
      got += static_cast<std::size_t>(n);
      continue;
    }
    const ssize_t n = ::read(fd, r.bytes.data() + got, r.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(ReadStatus::ReadError, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  r.bytes.resize(got);
  if (got > maxBytes) {
    r.bytes = {};
    r.status = ReadStatus::TooLarge;
    return r;
  }
  r.status = ReadStatus::Ok;
  return r;
}

}  // namespace fileio
