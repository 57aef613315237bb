/*
 * Stores finished fonts as a byte list and loads them back, so that a font can be had without
 * being rendered again. A list is a mark followed by records, each holding the request, the
 * metrics, the face's names, 256 glyph entries and the coverage bytes they point into. The numbers
 * carry no tags, so write and the read helpers must keep exactly the same order of fields. Loading
 * goes through a Reader that remembers the first failure, and one damaged record refuses the whole
 * list.
 */
#include "platform/common/text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// An array without a closing zero, so its sizeof is exactly the 8 bytes written and compared.
constexpr char kMagic[8] = {'Q', 'F', 'O', 'N', 'T', 'S', '1', '\n'};
// 16 MiB for one font, checked before the copy, so a damaged length cannot ask for more.
constexpr uint32_t kMaxCoverage = 16u << 20;

// Lowest byte first whatever the machine: 0x0102 becomes 02 01 00 00.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putI32(std::vector<uint8_t>& out, int v) { putU32(out, static_cast<uint32_t>(v)); }
void putString(std::vector<uint8_t>& out, const std::string& s) {
  putU32(out, static_cast<uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// A failed read returns 0 or an empty string and ok stays false from then on, so a caller may read
// many fields and check once. The position never passes the end, which keeps size minus position
// from wrapping below zero.
struct Reader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  bool ok = true;
  uint32_t u32() {
    if (bytes.size() - at < 4) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[at + i]} << (8 * i);
    at += 4;
    return v;
  }
  int i32() { return static_cast<int>(u32()); }
  std::string string() {
    const uint32_t n = u32();
    if (!ok || bytes.size() - at < n || n > 1024) {
      ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(bytes.data() + at), n);
    at += n;
    return s;
  }
};

// What a font was asked for, as write puts it: the face's name, then its numbers.
FontRequest readRequest(Reader& r) {
  FontRequest request;
  request.faceName = r.string();
  request.height = r.i32();
  request.width = r.i32();
  request.weight = r.i32();
  request.italic = r.i32() != 0;
  request.underline = r.i32() != 0;
  request.quality = static_cast<FontQuality>(r.i32());
  return request;
}

void readMetrics(Reader& r, FontMetrics& m, int& underlineTop, int& underlineThickness) {
  m.height = r.i32();
  m.ascent = r.i32();
  m.descent = r.i32();
  m.averageCharWidth = r.i32();
  m.maxCharWidth = r.i32();
  underlineTop = r.i32();
  underlineThickness = r.i32();
}

// The table has no count in front: it is always 256 entries of six 4-byte numbers, 6144 bytes.
void readGlyphs(Reader& r, std::array<Font::Glyph, 256>& glyphs) {
  for (Font::Glyph& g : glyphs) {
    g.left = r.i32();
    g.top = r.i32();
    g.width = r.i32();
    g.height = r.i32();
    g.advance = r.i32();
    g.offset = r.u32();
  }
}

// Every character's map lies inside the coverage, or the font is refused.
bool glyphsInside(const std::array<Font::Glyph, 256>& glyphs, uint64_t coverageSize) {
  bool inside = true;
  for (const Font::Glyph& g : glyphs) {
    // Summed in 64 bits so that huge sizes cannot wrap round to a small need. A glyph of 8 by 12
    // at offset 100 needs 196 bytes: a coverage of 196 passes, one of 195 is refused. Negative
    // sides count as 0 here and are refused by the next line.
    const uint64_t need = uint64_t{g.offset} + uint64_t(std::max(g.width, 0)) * uint64_t(std::max(g.height, 0));
    if (g.width < 0 || g.height < 0 || need > coverageSize) inside = false;
  }
  return inside;
}

}  // namespace

bool FontData::sameRequest(const FontRequest& a, const FontRequest& b) {
  return a.faceName == b.faceName && a.height == b.height && a.width == b.width && a.weight == b.weight &&
         a.italic == b.italic && a.underline == b.underline && a.quality == b.quality;
}

void FontData::write(const FontRequest& request, const Font& font, std::vector<uint8_t>& out) {
  // Glyphs may be left unmade until their first use, so they are made before the table and
  // coverage are written.
  font.makeGlyphs();
  putString(out, request.faceName);
  for (int v : {request.height, request.width, request.weight, request.italic ? 1 : 0, request.underline ? 1 : 0,
                static_cast<int>(request.quality)})
    putI32(out, v);
  const FontMetrics& m = font.metrics_;
  for (int v : {m.height, m.ascent, m.descent, m.averageCharWidth, m.maxCharWidth, font.underlineTop_,
                font.underlineThickness_})
    putI32(out, v);
  putString(out, font.face_.family);
  putString(out, font.face_.style);
  for (const Font::Glyph& g : font.glyphs_) {
    for (int v : {g.left, g.top, g.width, g.height, g.advance}) putI32(out, v);
    putU32(out, g.offset);
  }
  putU32(out, static_cast<uint32_t>(font.coverage_.size()));
  out.insert(out.end(), font.coverage_.begin(), font.coverage_.end());
}

// Adds to fonts as it goes. A wrong mark leaves fonts as it was, but damage further on empties it,
// including entries the caller already had. A list with nothing after its mark is valid and adds
// none.
bool FontData::read(std::span<const uint8_t> bytes, std::vector<Entry>& fonts, std::string& error) {
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    error = "not a font list";
    return false;
  }
  Reader r{bytes, sizeof kMagic};
  while (r.ok && r.at < bytes.size()) {
    Entry e;
    e.request = readRequest(r);
    auto font = std::unique_ptr<Font>(new Font());
    readMetrics(r, font->metrics_, font->underlineTop_, font->underlineThickness_);
    font->face_.family = r.string();
    font->face_.style = r.string();
    readGlyphs(r, font->glyphs_);
    const uint32_t size = r.u32();
    // The length is compared with what is left before the range is copied, as the copy itself
    // checks nothing.
    if (!r.ok || size > kMaxCoverage || bytes.size() - r.at < size) {
      r.ok = false;
      break;
    }
    font->coverage_.assign(bytes.begin() + static_cast<long>(r.at), bytes.begin() + static_cast<long>(r.at + size));
    r.at += size;
    if (!glyphsInside(font->glyphs_, size)) r.ok = false;
    if (!r.ok) break;
    e.font = std::move(font);
    fonts.push_back(std::move(e));
  }
  if (!r.ok) {
    error = "font list damaged at byte " + std::to_string(r.at);
    fonts.clear();
    return false;
  }
  return true;
}

// The record is built in memory first and then appended, so earlier records stay. A failure is
// only printed; the caller learns nothing of it.
void FontData::appendToFile(const char* path, const FontRequest& request, const Font& font) {
  std::vector<uint8_t> bytes;
  write(request, font, bytes);
  std::FILE* file = std::fopen(path, "ab");
  bool ok = file != nullptr;
  // A new list starts with its mark.
  if (ok && std::ftell(file) == 0) ok = std::fwrite(kMagic, 1, sizeof kMagic, file) == sizeof kMagic;
  if (ok) ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing writes out what is still buffered, so an error here means the record may be
  // incomplete.
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "quorix: cannot write the font data to %s\n", path);
}

}  // namespace platform
