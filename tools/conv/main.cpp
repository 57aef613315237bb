// conv: the game's start-up image converter. `conv -bmp IN.jpg OUT.bmp` decodes a JPEG picture and
// writes it as a 24-bit bottom-up Windows bitmap (BITMAPINFOHEADER, no palette).
//
// The game only looks for OUT afterwards, so OUT must never be left half written: the bitmap goes
// to a temporary file in OUT's directory, is flushed to disk and only then renamed over OUT. Any
// failure (bad arguments, a missing, damaged, truncated, oversized or non-JPEG input, a full disk)
// gives a message on standard error and exit status 1 (2 for bad arguments), removes the temporary
// file and leaves an existing OUT as it was.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fileio/read_regular.h"
#include "fileio/temporaries.h"
#include "tools/cli/options.h"
#include "tools/conv/convert.h"

namespace {

const char kUsage[] =
    "usage: conv -bmp INPUT.jpg OUTPUT.bmp\n"
    "Converts a JPEG picture into a 24-bit Windows bitmap, written whole or not at all.\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

int failWith(const std::string& message) {
  std::fprintf(stderr, "conv: %s\n", message.c_str());
  return 1;
}

// Conversions into one folder run one after the other (two games starting in one folder); with
// the folder locked, a temporary file of OUT there is one a stopped conversion left, and goes. The
// lock is held until the program ends.
void lockFolderAndTidy(const std::filesystem::path& dir, const std::string& outName) {
  const int dirLock = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirLock >= 0 && flock(dirLock, LOCK_EX) == 0) fileio::removeTemporariesOf(dir.string(), outName);
}

// A temporary file beside OUT, with the usual permissions (mkstemp makes it private); -1 when none
// can be made. temp is its name.
int createTemporary(const std::filesystem::path& dir, const std::string& outName, std::string& temp) {
  temp = (dir / ("." + outName + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) return -1;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return fd;
}

// Converts the JPEG into the temporary file, flushes and closes it, and renames it over OUT;
// false with error set when any step fails.
bool writeBitmap(const fileio::ReadResult& in, const char* input, int fd, const std::string& temp,
                 const std::string& output, std::string& error) {
  bool ok = conv::convert(in.bytes.data(), in.bytes.size(), fd, input, error);
  if (!ok) error = std::string(input) + ": " + error;
  if (ok && fsync(fd) != 0) {
    ok = false;
    error = output + ": cannot write the bitmap: " + std::strerror(errno);
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    error = output + ": cannot write the bitmap: " + std::strerror(errno);
  }
  if (ok && std::rename(temp.c_str(), output.c_str()) != 0) {
    ok = false;
    error = output + ": " + std::strerror(errno);
  }
  return ok;
}

// Makes the rename itself durable; failing here no longer risks the picture.
void syncFolder(const std::filesystem::path& dir) {
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2)
    if (const int answer = cli::answerStandardOption(argv[1], "conv", kUsage); answer >= 0) return answer;
  if (argc != 4 || std::strcmp(argv[1], "-bmp") != 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* input = argv[2];
  const std::string output = argv[3];

  // The input is read whole before anything is written: a FIFO or a device never blocks here.
  const fileio::ReadResult in = fileio::readRegularFile(input, conv::kMaxInputBytes);
  if (!in.ok()) return failWith(std::string(input) + ": " + fileio::describe(in));

  const std::filesystem::path outPath(output);
  std::filesystem::path dir = outPath.parent_path();
  if (dir.empty()) dir = ".";
  const std::string outName = outPath.filename().string();
  lockFolderAndTidy(dir, outName);
  std::string temp;
  const int fd = createTemporary(dir, outName, temp);
  if (fd < 0) return failWith(output + ": cannot create a file beside it: " + std::strerror(errno));
  std::string error;
  if (!writeBitmap(in, input, fd, temp, output, error)) {
    unlink(temp.c_str());
    return failWith(error);
  }
  syncFolder(dir);
  return 0;
}
