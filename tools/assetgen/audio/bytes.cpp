/*
 * Reads and writes whole files through C stdio and turns failures into std::runtime_error carrying
 * the path and the errno text.
 */
#include "audio/bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace assetgen::audio {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
std::runtime_error ioError(const char* what, const std::filesystem::path& path, int err) {
  return std::runtime_error(std::string(what) + " " + path.string() + ": " + std::strerror(err));
}
}  // namespace

void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) throw ioError("cannot create", path, errno);
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) throw ioError("cannot write", path, errno);
  // Buffered data may reach the disk only here, so the result is checked; release() keeps the
  // deleter from closing the handle a second time.
  if (std::fclose(f.release()) != 0) throw ioError("cannot write", path, errno);
}

Bytes readFileBytes(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) throw ioError("cannot open", path, errno);
  Bytes out;
  std::uint8_t buf[65536];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.insert(out.end(), buf, buf + got);
  // fread returns 0 both at the end of the file and on an error, and only ferror tells them apart.
  if (std::ferror(f.get())) throw ioError("cannot read", path, errno);
  return out;
}

}  // namespace assetgen::audio
