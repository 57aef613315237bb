// The journal's header, checksums and reader.
#include "journal/format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "fileio/read_regular.h"
#include "journal/format_internal.h"
#include "journal/version.h"

namespace journal {

using namespace detail;

namespace {

// Entry n is what is left of byte n after eight steps of the bit-reversed polynomial. Entry 128
// shifts down to 1 in seven steps, and the eighth turns it into 0xEDB88320.
std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off, so a long message is shortened but never overruns the
// buffer.
std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

struct DCtxFree {
  void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};

// Gives up on a journal: drops the events and their memory, so a caller cannot use part of a
// refused stream. The header, lastFrame, blocks and validBytes gathered so far stay. why is taken
// by value, which lets a caller pass r.error itself.
ReadResult refuse(ReadResult& r, std::string why) {
  r.ok = false;
  r.error = std::move(why);
  r.events.clear();
  r.events.shrink_to_fit();
  return std::move(r);
}

}  // namespace

// The inversions on entry and exit cancel between calls, so feeding data in pieces gives the same
// sum as feeding it whole. A new sum starts from 0.
uint32_t crc32(uint32_t crc, const void* data, size_t size) {
  static const std::array<uint32_t, 256> table = makeCrcTable();
  const auto* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

uint64_t rulesFingerprint() { return kRulesFingerprint; }
const char* gameVersion() { return kGameVersion; }

std::string fingerprintText(uint64_t fingerprint) {
  return format("%016llx", static_cast<unsigned long long>(fingerprint));
}

namespace detail {

std::string encodeHeader() {
  std::string h(kMagic, 4);
  put32(h, kFormatVersion);
  put64(h, rulesFingerprint());
  std::string version = gameVersion();
  if (version.size() > kMaxGameVersion) version.resize(kMaxGameVersion);
  put16(h, uint16_t(version.size()));
  h += version;
  // Covers everything already in h, so it must come last. A four-character version gives 18 + 4 +
  // 4 = 26 bytes.
  put32(h, crc32(0, h.data(), h.size()));
  return h;
}

// Hashes the header checksum and the index as eight little-endian bytes, then the record header's
// first 20 bytes. The remaining four of its 24 bytes hold the result and are left out.
uint32_t recordCrc(uint32_t headerCrc, uint32_t index, const uint8_t* first20) {
  uint8_t seed[8];
  put32(seed, headerCrc);
  put32(seed + 4, index);
  return crc32(crc32(0, seed, sizeof seed), first20, 20);
}

}  // namespace detail

namespace {

// Parses the file header; on success sets pos past it and headerCrc to its checksum.
bool readHeader(const uint8_t* data, size_t size, const ReadOptions& options, ReadResult& r, size_t& pos,
                uint32_t& headerCrc) {
  // With fewer than four bytes only those present are compared, so a journal cut inside its magic
  // is reported as cut, not as a foreign file.
  if (std::memcmp(data, kMagic, size < 4 ? size : 4) != 0) {
    r.error = "not a Quorix journal";
    return false;
  }
  if (size < kHeaderFixed) {
    r.error = "the journal ends inside its header";
    return false;
  }
  // Checked before the length and checksum, so a file of another format version is told its
  // version instead of being called damaged.
  r.header.formatVersion = get32(data + 4);
  if (r.header.formatVersion != kFormatVersion) {
    r.error = format("journal format version %u; this game reads version %u", r.header.formatVersion, kFormatVersion);
    return false;
  }
  size_t versionLength = size_t(data[16]) | size_t(data[17]) << 8;
  if (versionLength > kMaxGameVersion) {
    r.error = "the journal's header is damaged";
    return false;
  }
  size_t headerSize = kHeaderFixed + versionLength + 4;
  if (size < headerSize) {
    r.error = "the journal ends inside its header";
    return false;
  }
  // The sum excludes its own four bytes. The fingerprint is compared only after this matches, so a
  // damaged one is not mistaken for another build.
  headerCrc = crc32(0, data, headerSize - 4);
  if (headerCrc != get32(data + headerSize - 4)) {
    r.error = "the journal's header is damaged (checksum)";
    return false;
  }
  r.header.rulesFingerprint = get64(data + 8);
  r.header.gameVersion.assign(reinterpret_cast<const char*>(data + kHeaderFixed), versionLength);
  if (!options.anyRulesBuild && r.header.rulesFingerprint != rulesFingerprint()) {
    std::string shown;
    // The version comes from the file; bytes outside printable ASCII become question marks before
    // they reach a message.
    for (char c : r.header.gameVersion) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    r.error = format(
        "the journal was recorded by another build of the game (version %s, rules %s; "
        "this is version %s, rules %s)",
        shown.c_str(), fingerprintText(r.header.rulesFingerprint).c_str(), gameVersion(),
        fingerprintText(rulesFingerprint()).c_str());
    return false;
  }
  pos = headerSize;
  return true;
}

}  // namespace

ReadResult readJournal(const uint8_t* data, size_t size) { return readJournal(data, size, {}); }

// Walks the records in order and separates two kinds of bad ending. A file that just stops short
// gives ok with complete false and the events of its whole blocks; a record that contradicts its
// checksums, limits or order refuses everything.
ReadResult readJournal(const uint8_t* data, size_t size, const ReadOptions& options) {
  ReadResult r;
  if (data == nullptr) size = 0;
  size_t pos = 0;
  uint32_t headerCrc = 0;
  if (size == 0) return refuse(r, "the journal is empty");
  if (!readHeader(data, size, options, r, pos, headerCrc)) return refuse(r, r.error);
  r.validBytes = pos;

  std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
  if (!dctx || ZSTD_isError(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kMaxWindowLog)))
    return refuse(r, "out of memory");
  // One decoder context runs through all blocks, so a nonzero value between blocks is normal. Only
  // the end mark demands 0.
  size_t frameState = 1;  // what the last decompression call said; 0 when the stream is whole
  uint32_t eventsCrc = 0;
  std::vector<uint8_t> chunk(64 * 1024);

  // index counts records of every kind, because recordCrc binds each one to its place in the file.
  for (uint32_t index = 0;; ++index) {
    size_t remaining = size - pos;
    if (remaining < kRecordHeader) break;  // cut: at a record boundary or inside a record header
    const uint8_t* h = data + pos;
    if (recordCrc(headerCrc, index, h) != get32(h + 20))
      return refuse(r, format("record %u (byte %zu) is damaged: its header checksum does not match", index, pos));
    uint32_t kind = get32(h), frame = get32(h + 4), stored = get32(h + 8), raw = get32(h + 12), dataCrc = get32(h + 16);
    // Equal frames are allowed; only a step backwards is refused.
    if (frame < r.lastFrame)
      return refuse(r,
                    format("record %u (byte %zu) goes back to frame %u from frame %u", index, pos, frame, r.lastFrame));
    if (kind == kBlock) {
      // events never grows beyond maxEvents, so the subtraction cannot wrap. Testing the limits
      // before the cut test makes an absurd size an error instead of a short file.
      if (stored > kMaxStored || raw > kMaxRaw || raw > options.maxEvents - r.events.size())
        return refuse(r, format("block %u (byte %zu) claims %u bytes, more than a journal holds", index, pos,
                                stored > kMaxStored ? stored : raw));
      // If a block claims 500 bytes and 300 remain, reading ends here with validBytes still at the
      // start of this record.
      if (stored > remaining - kRecordHeader) break;  // cut inside the block's data
      const uint8_t* body = h + kRecordHeader;
      if (crc32(0, body, stored) != dataCrc)
        return refuse(r, format("block %u (byte %zu) is damaged: its checksum does not match", index, pos));
      ZSTD_inBuffer in{body, stored, 0};
      size_t produced = 0;
      for (;;) {
        ZSTD_outBuffer out{chunk.data(), chunk.size(), 0};
        size_t ret = ZSTD_decompressStream(dctx.get(), &out, &in);
        if (ZSTD_isError(ret))
          return refuse(r, format("block %u (byte %zu) does not decompress: %s", index, pos, ZSTD_getErrorName(ret)));
        frameState = ret;
        // Tested before the insert, so produced never exceeds raw and a block cannot add more than
        // it claimed.
        if (out.pos > raw - produced)
          return refuse(r, format("block %u (byte %zu) holds more than the %u bytes it claims", index, pos, raw));
        r.events.insert(r.events.end(), chunk.data(), chunk.data() + out.pos);
        produced += out.pos;
        // The decoder may hold back output while its buffer is full; ask again until it has none.
        if (in.pos == in.size && out.pos < out.size) break;
        // Reached when the frame's last output exactly fills chunk. Another call would start
        // looking for a new frame and frameState would no longer be 0.
        if (ret == 0 && in.pos == in.size) break;
      }
      if (produced != raw)
        return refuse(r,
                      format("block %u (byte %zu) holds %zu bytes, not the %u it claims", index, pos, produced, raw));
      // Runs over the decompressed bytes, unlike the block's own checksum, which covers the stored
      // ones. The block's bytes are the last raw bytes of events, as produced equals raw here.
      eventsCrc = crc32(eventsCrc, r.events.data() + r.events.size() - raw, raw);
      ++r.blocks;
      pos += kRecordHeader + stored;
    } else if (kind == kKeep) {
      if (stored != 0 || raw != 0 || dataCrc != 0)
        return refuse(r, format("record %u (byte %zu) is damaged", index, pos));
      r.kept = true;
      pos += kRecordHeader;
    } else if (kind == kEnd) {
      // In an end mark raw holds the total event size and dataCrc the checksum of all events, so a
      // missing block shows up here.
      if (stored != 0 || raw != uint32_t(r.events.size()) || dataCrc != eventsCrc)
        return refuse(r, format("the end mark (byte %zu) does not match the events before it", pos));
      if (frameState != 0) return refuse(r, format("the end mark (byte %zu) comes inside a compressed block", pos));
      if (remaining != kRecordHeader)
        return refuse(r, format("%zu bytes follow the end mark", remaining - kRecordHeader));
      r.complete = true;
      pos += kRecordHeader;
      // The break skips the updates at the foot of the loop, so they are made here.
      r.lastFrame = frame;
      r.validBytes = pos;
      break;
    } else {
      return refuse(r, format("record %u (byte %zu) is of an unknown kind", index, pos));
    }
    r.lastFrame = frame;
    r.validBytes = pos;
  }
  // Also reached when the file was cut; callers tell the two apart by complete.
  r.ok = true;
  return r;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  // Opened without blocking and checked to be a regular file, so a FIFO named as a journal
  // never hangs a replay; hours of play stay far below the cap.
  fileio::ReadResult r = fileio::readRegularFile(path.c_str(), kMaxJournalFile);
  if (!r.ok()) {
    error = path + ": " + fileio::describe(r);
    return false;
  }
  bytes = std::move(r.bytes);
  return true;
}

// Reads the file header and then 24 bytes per record, skipping block data, so ok says nothing
// about whether the blocks themselves are sound.
Summary scanJournalFile(const std::string& path) {
  Summary s;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return s;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return s;
  }
  s.size = uint64_t(st.st_size);
  // Room for the longest header accepted: 18 + 64 + 4 = 86 bytes.
  uint8_t head[kHeaderFixed + kMaxGameVersion + 4];
  ssize_t got = ::pread(fd, head, sizeof head, 0);
  ReadResult r;
  ReadOptions options;
  options.anyRulesBuild = true;
  size_t pos = 0;
  uint32_t headerCrc = 0;
  if (got <= 0 || !readHeader(head, size_t(got) < s.size ? size_t(got) : s.size, options, r, pos, headerCrc)) {
    ::close(fd);
    return s;
  }
  s.ok = true;
  for (uint32_t index = 0; pos + kRecordHeader <= s.size; ++index) {
    uint8_t h[kRecordHeader];
    // A short read ends the scan but leaves ok set, as a cut journal is still a journal.
    if (::pread(fd, h, sizeof h, off_t(pos)) != ssize_t(sizeof h)) break;
    if (recordCrc(headerCrc, index, h) != get32(h + 20)) {
      s.ok = false;
      break;
    }
    uint32_t kind = get32(h);
    if (kind == kKeep) s.kept = true;
    if (kind == kEnd) {
      // Bytes after the end mark leave complete false without clearing ok, whereas readJournal
      // refuses such a file.
      s.complete = pos + kRecordHeader == s.size;
      break;
    }
    // A block at 26 with 100 stored bytes puts the next record at 26 + 24 + 100 = 150. A size that
    // leads past the end of the file stops the loop.
    pos += kRecordHeader + (kind == kBlock ? get32(h + 8) : 0);
  }
  ::close(fd);
  return s;
}

}  // namespace journal
