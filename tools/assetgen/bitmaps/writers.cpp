/*
 * Builds BMP, JPEG and PNG images in memory as byte vectors; only writeFile touches the disk. The
 * two BMP encoders share one header builder and then append their rows last to first, while the
 * PNG encoder wraps its rows in an uncompressed zlib stream protected by the two checksums defined
 * here. JPEG goes through libjpeg, whose fatal errors come back to the caller as exceptions. Byte
 * order differs by format: little-endian for BMP fields and deflate block lengths, big-endian for
 * PNG fields and the zlib trailer.
 */
#include "writers.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>

namespace assetgen::gfx {

namespace {

void put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}
void put32be(std::vector<uint8_t>& o, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) o.push_back(uint8_t(v >> s));
}

std::vector<uint8_t> bmpHeaders(int w, int h, int bits, uint32_t paletteEntries) {
  // Rows are padded to a multiple of four bytes: width 5 at 24 bits is 15 bytes, and (15 + 3) & ~3
  // gives 16. Both encoders work out the same stride again when they pad, so a change here must be
  // made there too.
  uint32_t stride = (uint32_t(w) * bits / 8 + 3) & ~3u;
  uint32_t offset = 14 + 40 + paletteEntries * 4;
  uint32_t imageSize = stride * uint32_t(h);
  std::vector<uint8_t> o;
  o.push_back('B');
  o.push_back('M');
  put32(o, offset + imageSize);
  put32(o, 0);
  put32(o, offset);
  put32(o, 40);
  put32(o, uint32_t(w));
  put32(o, uint32_t(h));  // positive: bottom-up
  put16(o, 1);
  put16(o, uint32_t(bits));
  put32(o, 0);  // BI_RGB
  put32(o, imageSize);
  put32(o, 2835);  // 72 dpi
  put32(o, 2835);
  put32(o, paletteEntries);
  put32(o, 0);
  return o;
}

}  // namespace

std::vector<uint8_t> encodeBmp24(const Image8& img) {
  std::vector<uint8_t> o = bmpHeaders(img.w, img.h, 24, 0);
  size_t stride = (size_t(img.w) * 3 + 3) & ~size_t(3);
  // The header's positive height promises the bottom row first, so y counts down.
  for (int y = img.h - 1; y >= 0; --y) {
    size_t start = o.size();
    for (int x = 0; x < img.w; ++x) {
      const Rgb8& p = img.at(x, y);
      o.push_back(p.b);
      o.push_back(p.g);
      o.push_back(p.r);
    }
    while (o.size() - start < stride) o.push_back(0);
  }
  return o;
}

std::vector<uint8_t> encodeBmp8(int w, int h, const std::vector<uint8_t>& indices, const std::vector<Rgb8>& palette) {
  std::vector<uint8_t> o = bmpHeaders(w, h, 8, uint32_t(palette.size()));
  for (const Rgb8& c : palette) {
    o.push_back(c.b);
    o.push_back(c.g);
    o.push_back(c.r);
    // The fourth byte of a palette entry is reserved; bmpHeaders counts four bytes per entry in
    // the pixel offset.
    o.push_back(0);
  }
  size_t stride = (size_t(w) + 3) & ~size_t(3);
  for (int y = h - 1; y >= 0; --y) {
    size_t start = o.size();
    // Expects w * h indices with the top row first.
    o.insert(o.end(), indices.begin() + ptrdiff_t(y) * w, indices.begin() + ptrdiff_t(y + 1) * w);
    while (o.size() - start < stride) o.push_back(0);
  }
  return o;
}

namespace {
// mgr must stay the first member: libjpeg hands back only a pointer to it, and the error handler
// casts that pointer to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};
}  // namespace

std::vector<uint8_t> encodeJpeg(const Image8& img, int quality) {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  // The default handler ends the process; jump back and report instead.
  err.mgr.error_exit = [](j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
  };
  // Constructed before setjmp, so a jump back skips neither its construction nor its destructor.
  std::vector<uint8_t> row(size_t(img.w) * 3);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw std::runtime_error(std::string("JPEG encoder: ") + err.message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(img.w);
  cinfo.image_height = JDIMENSION(img.h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; quality and sampling follow
  // because this call would overwrite them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.optimize_coding = TRUE;
  // Full-resolution colour: the gold trims and small letters stay crisp.
  for (int i = 0; i < cinfo.num_components; ++i)
    cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = int(cinfo.next_scanline);
    for (int x = 0; x < img.w; ++x) {
      row[size_t(x) * 3] = img.at(x, y).r;
      row[size_t(x) * 3 + 1] = img.at(x, y).g;
      row[size_t(x) * 3 + 2] = img.at(x, y).b;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The buffer and its size are final only after jpeg_finish_compress has flushed the output. The
  // memory is malloc'ed by libjpeg and belongs to this function, hence the copy and the free.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Inverting on entry and again on return lets an earlier result be passed as crc to continue
  // over the next block.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t adler32(const uint8_t* data, size_t n, uint32_t adler) {
  // The low half sums the bytes, the high half sums those running sums. The single byte 97 from
  // the start value 1 gives a = 98 and b = 98, so 0x00620062.
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  for (size_t i = 0; i < n; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::vector<uint8_t> encodePng(int w, int h, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&out](const char* type, const std::vector<uint8_t>& data) {
    put32be(out, uint32_t(data.size()));
    // Taken after the length field, because the CRC covers the type and the data but not the
    // length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, crc32(out.data() + start, out.size() - start));
  };
  std::vector<uint8_t> ihdr;
  put32be(ihdr, uint32_t(w));
  put32be(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  chunk("IHDR", ihdr);

  std::vector<uint8_t> raw;
  raw.reserve(size_t(h) * (size_t(w) * 4 + 1));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), rgba.begin() + ptrdiff_t(y) * w * 4, rgba.begin() + ptrdiff_t(y + 1) * w * 4);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465. The test
  // comes last so that empty data still gets its one final block.
  do {
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);  // stored block
    put16(z, uint32_t(n));
    put16(z, uint32_t(~n & 0xFFFF));
    z.insert(z.end(), raw.begin() + ptrdiff_t(pos), raw.begin() + ptrdiff_t(pos + n));
    pos += n;
  } while (pos < raw.size());
  // The checksum is of the raw rows, not of the block headers between them.
  put32be(z, adler32(raw.data(), raw.size()));
  chunk("IDAT", z);
  chunk("IEND", {});
  return out;
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path.string());
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace assetgen::gfx
