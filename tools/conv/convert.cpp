// JPEG to bitmap. libjpeg decodes from our own source, which knows where the file ends: the
// decoder asking for more than the file holds means the data ran out, and that is a refusal, even
// where libjpeg itself would only pad the picture (as its arithmetic decoder does, silently).
#include "tools/conv/convert.h"

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

namespace conv {

namespace {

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

// The whole file is the source; there is never more to fill it with.
void initSource(j_decompress_ptr) {}
boolean fillSource(j_decompress_ptr cinfo) {
  ERREXIT(cinfo, JERR_INPUT_EOF);
  return FALSE;
}
void skipSource(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  if (static_cast<unsigned long>(count) > cinfo->src->bytes_in_buffer) ERREXIT(cinfo, JERR_INPUT_EOF);
  cinfo->src->next_input_byte += count;
  cinfo->src->bytes_in_buffer -= static_cast<size_t>(count);
}
void termSource(j_decompress_ptr) {}

// Called between the decoder's passes; a picture of too many scans is refused there.
void watchScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    ERREXIT(cinfo, JERR_NOT_COMPILED);  // message replaced by the caller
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

// A progressive picture whose file ends (at a marker) before every coefficient of every component
// arrived at full precision would be padded silently: the decoder keeps, for each coefficient, the
// bit its last scan refined to (-1: never sent).
bool allScansArrived(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode || !cinfo.coef_bits) return true;
  for (int c = 0; c < cinfo.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (cinfo.coef_bits[c][k] != 0) return false;
  return true;
}

}  // namespace

// Where the bitmap's bytes go: size bytes at offset.
using BitmapSink = std::function<bool(const std::uint8_t* data, std::size_t size, std::uint64_t offset)>;

// No object with a destructor lives between setjmp and a possible longjmp: the row buffer comes
// from libjpeg's own pool.
bool convertInto(const std::uint8_t* jpeg, std::size_t size, const BitmapSink& put, const char* inputName,
                 std::string& error) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = onError;
  err.base.emit_message = onMessage;
  err.input = inputName;
  err.message[0] = '\0';

  if (setjmp(err.jump)) {
    if (cinfo.input_scan_number > kMaxScans)
      std::snprintf(err.message, sizeof err.message, "more than %d scans", kMaxScans);
    jpeg_destroy_decompress(&cinfo);
    error = err.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  source.init_source = initSource;
  source.fill_input_buffer = fillSource;
  source.skip_input_data = skipSource;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = termSource;
  source.next_input_byte = jpeg;
  source.bytes_in_buffer = size;
  cinfo.src = &source;
  progress.progress_monitor = watchScans;
  cinfo.progress = &progress;
  cinfo.input_scan_number = 0;

  jpeg_read_header(&cinfo, TRUE);
  // Refused on the size the header claims, before the decoder sets up its buffers for it.
  if (cinfo.image_width > kMaxSide || cinfo.image_height > kMaxSide) {
    std::snprintf(err.message, sizeof err.message, "picture of %u x %u is larger than %u x %u",
                  static_cast<unsigned>(cinfo.image_width), static_cast<unsigned>(cinfo.image_height), kMaxSide,
                  kMaxSide);
    jpeg_destroy_decompress(&cinfo);
    error = err.message;
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);

  const std::uint64_t width = cinfo.output_width, height = cinfo.output_height;
  const std::uint64_t stride = (width * 3 + 3) / 4 * 4;
  const std::uint64_t imageSize = stride * height;
  const std::uint64_t fileSize = 54 + imageSize;
  if (cinfo.output_components != 3) {
    std::snprintf(err.message, sizeof err.message, "picture of %d colour components", cinfo.output_components);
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
  bool written = put(header, sizeof header, 0);
  // Rows arrive from the top; the bitmap stores them from the bottom, so each goes to its place.
  while (written && cinfo.output_scanline < cinfo.output_height) {
    const std::uint64_t y = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, scanline, 1) != 1) break;
    for (std::uint64_t x = 0; x < width; ++x) std::swap(row[x * 3], row[x * 3 + 2]);  // RGB to BGR
    std::memset(row + width * 3, 0, stride - width * 3);
    written = put(row, stride, 54 + (height - 1 - y) * stride);
  }
  if (!written) {
    std::snprintf(err.message, sizeof err.message, "cannot write the bitmap: %s", std::strerror(errno));
    jpeg_destroy_decompress(&cinfo);
    error = err.message;
    return false;
  }
  if (cinfo.output_scanline < cinfo.output_height || !allScansArrived(cinfo)) {
    jpeg_destroy_decompress(&cinfo);
    error = "picture data ends early";
    return false;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool convert(const std::uint8_t* jpeg, std::size_t size, int fd, const char* inputName, std::string& error) {
  return convertInto(
      jpeg, size,
      [fd](const std::uint8_t* data, std::size_t n, std::uint64_t offset) {
        return writeAt(fd, data, n, static_cast<off_t>(offset));
      },
      inputName, error);
}

bool convert(const std::uint8_t* jpeg, std::size_t size, std::vector<std::uint8_t>& bitmap, const char* inputName,
             std::string& error) {
  bitmap.clear();
  const bool ok = convertInto(
      jpeg, size,
      [&bitmap](const std::uint8_t* data, std::size_t n, std::uint64_t offset) {
        if (bitmap.size() < offset + n) bitmap.resize(offset + n);
        std::memcpy(bitmap.data() + offset, data, n);
        return true;
      },
      inputName, error);
  if (!ok) bitmap.clear();
  return ok;
}

}  // namespace conv
