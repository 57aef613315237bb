// conv: the game's start-up image converter. `conv -bmp IN.jpg OUT.bmp` decodes a JPEG picture and
// writes it as a 24-bit bottom-up Windows bitmap (BITMAPINFOHEADER, no palette).
//
// The game only looks for OUT afterwards, so OUT must never be left half written: the bitmap goes
// to a temporary file in OUT's directory, is flushed to disk and only then renamed over OUT. Any
// failure (bad arguments, a missing, damaged, truncated or non-JPEG input, a full disk) gives a
// message on standard error and exit status 1 (2 for bad arguments), removes the temporary file
// and leaves an existing OUT as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "tools/cli/options.h"

namespace {

const char kUsage[] =
    "usage: conv -bmp INPUT.jpg OUTPUT.bmp\n"
    "Converts a JPEG picture into a 24-bit Windows bitmap, written whole or not at all.\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// libjpeg's own error handler ends the process; ours jumps back to the decoder instead. Warnings
// that mean the data stops early are failures too: libjpeg would otherwise pad the picture with
// grey and report success.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  const char* input;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace output
  auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) onError(cinfo);
  if (cinfo->err->num_warnings++ == 0) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::fprintf(stderr, "conv: %s: warning: %s\n", e->input, text);
  }
}

void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

bool writeAt(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Decodes the JPEG from in and writes the whole bitmap to fd. No object with a destructor lives
// between setjmp and a possible longjmp: the row buffer comes from libjpeg's own pool.
bool convert(std::FILE* in, int fd, const char* inputName, std::string& error) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = onError;
  err.base.emit_message = onMessage;
  err.input = inputName;
  err.message[0] = '\0';

  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = err.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);

  const std::uint64_t width = cinfo.output_width, height = cinfo.output_height;
  const std::uint64_t stride = (width * 3 + 3) / 4 * 4;
  const std::uint64_t imageSize = stride * height;
  const std::uint64_t fileSize = 54 + imageSize;
  if (cinfo.output_components != 3 || fileSize > 0xFFFFFFFFu) {
    std::snprintf(err.message, sizeof err.message, "picture of %llu x %llu is too large for a bitmap",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    jpeg_destroy_decompress(&cinfo);
    error = err.message;
    return false;
  }

  std::uint8_t header[54] = {'B', 'M'};
  put32(header + 2, static_cast<std::uint32_t>(fileSize));
  put32(header + 10, 54);  // pixels right after the headers
  put32(header + 14, 40);  // BITMAPINFOHEADER
  put32(header + 18, static_cast<std::uint32_t>(width));
  put32(header + 22, static_cast<std::uint32_t>(height));  // positive: bottom-up
  put16(header + 26, 1);
  put16(header + 28, 24);
  put32(header + 30, 0);  // BI_RGB
  put32(header + 34, static_cast<std::uint32_t>(imageSize));
  put32(header + 38, 2835);  // 72 dots per inch
  put32(header + 42, 2835);

  JSAMPARRAY scanline = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                   static_cast<JDIMENSION>(stride), 1);
  std::uint8_t* row = scanline[0];
  bool written = writeAt(fd, header, sizeof header, 0);
  // Rows arrive from the top; the bitmap stores them from the bottom, so each goes to its place.
  while (written && cinfo.output_scanline < cinfo.output_height) {
    const std::uint64_t y = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, scanline, 1) != 1) break;
    for (std::uint64_t x = 0; x < width; ++x) std::swap(row[x * 3], row[x * 3 + 2]);  // RGB to BGR
    std::memset(row + width * 3, 0, stride - width * 3);
    written = writeAt(fd, row, stride, static_cast<off_t>(54 + (height - 1 - y) * stride));
  }
  if (!written) {
    std::snprintf(err.message, sizeof err.message, "cannot write the bitmap: %s", std::strerror(errno));
    jpeg_destroy_decompress(&cinfo);
    error = err.message;
    return false;
  }
  if (cinfo.output_scanline < cinfo.output_height) {
    jpeg_destroy_decompress(&cinfo);
    error = "picture data ends early";
    return false;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

int failWith(const std::string& message) {
  std::fprintf(stderr, "conv: %s\n", message.c_str());
  return 1;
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

  std::FILE* in = std::fopen(input, "rb");
  if (!in) return failWith(std::string(input) + ": " + std::strerror(errno));
  struct stat st;
  if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(in);
    return failWith(std::string(input) + ": not a regular file");
  }

  const std::filesystem::path outPath(output);
  std::filesystem::path dir = outPath.parent_path();
  if (dir.empty()) dir = ".";
  std::string temp = (dir / ("." + outPath.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    std::fclose(in);
    return failWith(output + ": cannot create a file beside it: " + std::strerror(errno));
  }
  // mkstemp makes the file private; the bitmap gets the usual permissions instead.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  std::string error;
  bool ok = convert(in, fd, input, error);
  std::fclose(in);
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
  if (!ok) {
    unlink(temp.c_str());
    return failWith(error);
  }
  // Make the rename itself durable; failing here no longer risks the picture.
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return 0;
}
