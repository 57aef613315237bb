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

// Checks journal bytes and turns them back into the recorded event stream. Both the full read and
// the quick file scan start with readHeader, because the header checksum it yields seeds the
// checksum of each record header after it. Reader then walks the records in order, feeding the
// blocks through one zstd context into one growing event buffer, while scanJournalFile hops from
// record header to record header on disk. A journal that is merely cut short still succeeds with
// what came before the cut; a damaged one is refused and its events are dropped.
std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Eight shifts of the bit-reversed polynomial. For n = 128, seven shifts bring the 1 bit down
    // to the bottom and the eighth yields table[128] = 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  // Longer text is cut to 511 characters, since vsnprintf stays within the buffer and ends it with
  // a zero.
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

}  // namespace

uint32_t crc32(uint32_t crc, const void* data, size_t size) {
  static const std::array<uint32_t, 256> table = makeCrcTable();
  const auto* p = static_cast<const uint8_t*>(data);
  // The complement here and the one on return cancel out between chained calls, so crc32(crc32(0,
  // a), b) equals the checksum of a followed by b. A fresh checksum starts from 0.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

uint64_t rulesVersion() { return kRulesVersion; }

std::string rulesVersionText(uint64_t version) {
  // 4294967295 still prints as a decimal number; 4294967296 prints as 0000000100000000.
  if (version > 0xFFFFFFFFu) return fingerprintText(version);
  return std::to_string(version);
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
  put64(h, rulesVersion());
  std::string version = gameVersion();
  // readHeader refuses a longer name as damage, so it is cut to the limit here.
  if (version.size() > kMaxGameVersion) version.resize(kMaxGameVersion);
  put16(h, uint16_t(version.size()));
  h += version;
  // Covers everything put in so far. The same value also seeds the record checksums, so any change
  // to the header bytes changes those too.
  put32(h, crc32(0, h.data(), h.size()));
  return h;
}

uint32_t recordCrc(uint32_t headerCrc, uint32_t index, const uint8_t* first20) {
  uint8_t seed[8];
  // Written out byte by byte so that the seed is the same whatever the machine's byte order.
  put32(seed, headerCrc);
  put32(seed + 4, index);
  return crc32(crc32(0, seed, sizeof seed), first20, 20);
}

}  // namespace detail

namespace {

// Parses the file header; on success sets pos past it and headerCrc to its checksum.
bool readHeader(const uint8_t* data, size_t size, const ReadOptions& options, ReadResult& r, size_t& pos,
                uint32_t& headerCrc) {
  // Compares only the bytes that exist, so a file cut after "QR" is reported as ending inside its
  // header rather than as something else.
  if (std::memcmp(data, kMagic, size < 4 ? size : 4) != 0) {
    r.error = "not a Quorix journal";
    return false;
  }
  if (size < kHeaderFixed) {
    r.error = "the journal ends inside its header";
    return false;
  }
  r.header.formatVersion = get32(data + 4);
  // Checked before any later field, because their layout depends on the format version.
  if (r.header.formatVersion != kFormatVersion) {
    r.error = format("journal format version %u; this game reads version %u", r.header.formatVersion, kFormatVersion);
    return false;
  }
  // Still unverified at this point, so it is bounded before it decides where the checksum lies.
  size_t versionLength = size_t(data[16]) | size_t(data[17]) << 8;
  if (versionLength > kMaxGameVersion) {
    r.error = "the journal's header is damaged";
    return false;
  }
  // A four-character version such as "1.33" gives 18 + 4 + 4 = 26 bytes, with the checksum taken
  // over the first 22.
  size_t headerSize = kHeaderFixed + versionLength + 4;
  if (size < headerSize) {
    r.error = "the journal ends inside its header";
    return false;
  }
  headerCrc = crc32(0, data, headerSize - 4);
  if (headerCrc != get32(data + headerSize - 4)) {
    r.error = "the journal's header is damaged (checksum)";
    return false;
  }
  r.header.rulesVersion = get64(data + 8);
  r.header.gameVersion.assign(reinterpret_cast<const char*>(data + kHeaderFixed), versionLength);
  // Comes after the checksum, so a damaged version number is not mistaken for other rules. The
  // header fields are already filled in and stay available to the caller after this refusal.
  if (!options.anyRulesBuild && r.header.rulesVersion != rulesVersion()) {
    std::string shown;
    // The name comes from the file: control and non-ASCII bytes would garble the message, and a
    // zero byte would end it early.
    for (char c : r.header.gameVersion) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    r.error = format(
        "the journal was recorded under other rules by another build of the game (version %s, rules %s; "
        "this is version %s, rules %s)",
        shown.c_str(), rulesVersionText(r.header.rulesVersion).c_str(), gameVersion(),
        rulesVersionText(rulesVersion()).c_str());
    r.otherRules = true;
    return false;
  }
  pos = headerSize;
  return true;
}

}  // namespace

ReadResult readJournal(const uint8_t* data, size_t size) { return readJournal(data, size, {}); }

bool readJournalHeader(const uint8_t* data, size_t size, Header& header, std::string& error) {
  ReadResult r;
  ReadOptions options;
  options.anyRulesBuild = true;
  size_t pos = 0;
  uint32_t headerCrc = 0;
  // Null is caught first because readHeader reads through the pointer. On failure the caller's
  // header is left untouched.
  if (!data || !readHeader(data, size, options, r, pos, headerCrc)) {
    error = data ? r.error : "not a Quorix journal";
    return false;
  }
  header = r.header;
  return true;
}

namespace {

// One pass over a journal's records, each kind a step of its own. A step returns Next to go on,
// Stop where the journal ends (whole or cut) and Refused once it has said why.
class Reader {
 public:
  enum class Step { Next, Stop, Refused };

  Reader(const uint8_t* data, size_t size, const ReadOptions& options) : data_(data), size_(size), options_(options) {}

  ReadResult read() {
    if (data_ == nullptr) size_ = 0;
    if (size_ == 0) return refused("the journal is empty");
    // refused takes its text by value, so r_.error is copied before refuse overwrites it. The
    // otherRules flag set by readHeader survives.
    if (!readHeader(data_, size_, options_, r_, pos_, headerCrc_)) return refused(r_.error);
    r_.validBytes = pos_;
    dctx_.reset(ZSTD_createDCtx());
    // Limits the decoder's window to 2^23 bytes, 8 MiB; a stream that asks for more fails in
    // decompress.
    if (!dctx_ || ZSTD_isError(ZSTD_DCtx_setParameter(dctx_.get(), ZSTD_d_windowLogMax, kMaxWindowLog)))
      return refused("out of memory");
    // Counts records of every kind, not just blocks, because the index is part of each record's
    // checksum.
    for (;; ++index_) {
      if (size_ - pos_ < kRecordHeader) break;  // cut: at a record boundary or inside a record header
      const Step step = readRecord();
      if (step == Step::Refused) return std::move(r_);
      if (step == Step::Stop) break;
    }
    // A cut journal is ok as well; only complete tells it from one whose end mark was read.
    r_.ok = true;
    return std::move(r_);
  }

 private:
  struct Record {
    uint32_t kind, frame, stored, raw, dataCrc;
  };

  ReadResult refused(std::string why) {
    refuse(std::move(why));
    return std::move(r_);
  }
  Step refuse(std::string why) {
    r_.ok = false;
    r_.error = std::move(why);
    // Gives the memory back and keeps callers from using events of a refused journal. lastFrame,
    // blocks and validBytes still tell how far the read got.
    r_.events.clear();
    r_.events.shrink_to_fit();
    return Step::Refused;
  }

  Step readRecord() {
    const uint8_t* h = data_ + pos_;
    // Must come before any field is used: the sizes and kind below are only meaningful once this
    // matches.
    if (recordCrc(headerCrc_, index_, h) != get32(h + 20))
      return refuse(format("record %u (byte %zu) is damaged: its header checksum does not match", index_, pos_));
    const Record rec{get32(h), get32(h + 4), get32(h + 8), get32(h + 12), get32(h + 16)};
    // Equal frames are allowed; only going backwards is refused. This holds for keep and end marks
    // too.
    if (rec.frame < r_.lastFrame)
      return refuse(
          format("record %u (byte %zu) goes back to frame %u from frame %u", index_, pos_, rec.frame, r_.lastFrame));
    Step step;
    switch (rec.kind) {
      case kBlock: step = readBlock(rec); break;
      case kKeep: step = readKeep(rec); break;
      // Returns directly because readEnd updates lastFrame and validBytes itself and ends the loop
      // with Stop.
      case kEnd: return readEnd(rec);
      default: return refuse(format("record %u (byte %zu) is of an unknown kind", index_, pos_));
    }
    // A block cut short returns Stop, so both values stay at the last whole record.
    if (step == Step::Next) {
      r_.lastFrame = rec.frame;
      r_.validBytes = pos_;
    }
    return step;
  }

  // A block's claims are weighed before anything is allocated for them: against the largest
  // block, against what its compressed bytes and the file up to its end can hold, and against
  // the most events a reader takes.
  Step checkClaim(const Record& rec) {
    // Summed in 64 bits so that large claims cannot wrap around and pass the limits.
    const uint64_t end = uint64_t(pos_) + kRecordHeader + rec.stored;
    const uint64_t events = uint64_t(r_.events.size()) + rec.raw;
    // With 100 stored bytes, a block may claim at most 1048576 + 1024 * 100 = 1150976 bytes of
    // events.
    if (rec.stored > kMaxStored || rec.raw > kMaxRaw || !blockWithinRatio(rec.raw, rec.stored))
      return refuse(format("block %u (byte %zu) claims %u bytes of events from %u stored, more than a block holds",
                           index_, pos_, rec.raw, rec.stored));
    if (events > options_.maxEvents)
      return refuse(format("the journal's events come to more than the %zu MiB a replay reads (block %u, byte %zu)",
                           options_.maxEvents >> 20, index_, pos_));
    if (!fileWithinRatio(events, end))
      return refuse(
          format("block %u (byte %zu) brings the events to %llu bytes, more than a journal of %llu bytes "
                 "holds",
                 index_, pos_, static_cast<unsigned long long>(events), static_cast<unsigned long long>(end)));
    return Step::Next;
  }

  Step readBlock(const Record& rec) {
    if (const Step claim = checkClaim(rec); claim != Step::Next) return claim;
    // The subtraction cannot wrap, since read() has made sure that a whole record header remains.
    if (rec.stored > size_ - pos_ - kRecordHeader) return Step::Stop;  // cut inside the block's data
    const uint8_t* body = data_ + pos_ + kRecordHeader;
    if (crc32(0, body, rec.stored) != rec.dataCrc)
      return refuse(format("block %u (byte %zu) is damaged: its checksum does not match", index_, pos_));
    if (const Step d = decompress(body, rec.stored, rec.raw); d != Step::Next) return d;
    // decompress has appended exactly rec.raw bytes, so the block's events are the tail of the
    // buffer. The running checksum is compared at the end mark.
    eventsCrc_ = crc32(eventsCrc_, r_.events.data() + r_.events.size() - rec.raw, rec.raw);
    ++r_.blocks;
    // Moves only after the block has passed, so that error messages name the byte where the block
    // starts.
    pos_ += kRecordHeader + rec.stored;
    return Step::Next;
  }

  // Appends exactly raw bytes of events from one flush of the stream, or refuses the block.
  Step decompress(const uint8_t* body, size_t stored, uint32_t raw) {
    ZSTD_inBuffer in{body, stored, 0};
    size_t produced = 0;
    for (;;) {
      ZSTD_outBuffer out{chunk_.data(), chunk_.size(), 0};
      // The context is not reset between blocks: each continues the stream of the one before, so
      // blocks must be decoded in file order and none skipped.
      const size_t ret = ZSTD_decompressStream(dctx_.get(), &out, &in);
      if (ZSTD_isError(ret))
        return refuse(format("block %u (byte %zu) does not decompress: %s", index_, pos_, ZSTD_getErrorName(ret)));
      frameState_ = ret;
      // Checked before the insert, so events do not grow past the claim. With raw = 100000 and a
      // full first chunk of 65536, the next may bring at most 34464. produced stays at or below
      // raw, so the subtraction cannot wrap.
      if (out.pos > raw - produced)
        return refuse(format("block %u (byte %zu) holds more than the %u bytes it claims", index_, pos_, raw));
      r_.events.insert(r_.events.end(), chunk_.data(), chunk_.data() + out.pos);
      produced += out.pos;
      // The decoder may hold back output while its buffer is full; ask again until it has none.
      if (in.pos == in.size && out.pos < out.size) break;
      // Covers a stream that ends just as the chunk fills up. Another call would start looking for
      // a new stream and replace the 0 that readEnd needs in frameState_.
      if (ret == 0 && in.pos == in.size) break;
    }
    if (produced != raw)
      return refuse(format("block %u (byte %zu) holds %zu bytes, not the %u it claims", index_, pos_, produced, raw));
    return Step::Next;
  }

  Step readKeep(const Record& rec) {
    if (rec.stored != 0 || rec.raw != 0 || rec.dataCrc != 0)
      return refuse(format("record %u (byte %zu) is damaged", index_, pos_));
    r_.kept = true;
    pos_ += kRecordHeader;
    return Step::Next;
  }

  Step readEnd(const Record& rec) {
    // In an end mark, raw and dataCrc describe the whole event stream instead of one block.
    if (rec.stored != 0 || rec.raw != uint32_t(r_.events.size()) || rec.dataCrc != eventsCrc_)
      return refuse(format("the end mark (byte %zu) does not match the events before it", pos_));
    // frameState_ starts at 1, so an end mark with no block before it is refused too.
    if (frameState_ != 0) return refuse(format("the end mark (byte %zu) comes inside a compressed block", pos_));
    if (size_ - pos_ != kRecordHeader)
      return refuse(format("%zu bytes follow the end mark", size_ - pos_ - kRecordHeader));
    r_.complete = true;
    pos_ += kRecordHeader;
    r_.lastFrame = rec.frame;
    r_.validBytes = pos_;
    return Step::Stop;
  }

  const uint8_t* data_;
  size_t size_;
  // Held by reference, so the options must outlive the Reader; readJournal builds and uses it
  // within one call.
  const ReadOptions& options_;
  ReadResult r_;
  size_t pos_ = 0;
  uint32_t index_ = 0;
  uint32_t headerCrc_ = 0;
  uint32_t eventsCrc_ = 0;
  size_t frameState_ = 1;  // what the last decompression call said; 0 when the stream is whole
  std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx_;
  std::vector<uint8_t> chunk_ = std::vector<uint8_t>(64 * 1024);
};

}  // namespace

ReadResult readJournal(const uint8_t* data, size_t size, const ReadOptions& options) {
  return Reader(data, size, options).read();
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
  // Room for the longest header, 18 + 64 + 4 = 86 bytes, so one read is enough.
  uint8_t head[kHeaderFixed + kMaxGameVersion + 4];
  ssize_t got = ::pread(fd, head, sizeof head, 0);
  ReadResult r;
  ReadOptions options;
  options.anyRulesBuild = true;
  size_t pos = 0;
  uint32_t headerCrc = 0;
  // The smaller of the two sizes keeps the scan within the size taken above, even if the file has
  // grown since.
  if (got <= 0 || !readHeader(head, size_t(got) < s.size ? size_t(got) : s.size, options, r, pos, headerCrc)) {
    ::close(fd);
    return s;
  }
  s.ok = true;
  // Running out of bytes ends the scan with ok still true, since a cut journal is still a journal.
  for (uint32_t index = 0; pos + kRecordHeader <= s.size; ++index) {
    uint8_t h[kRecordHeader];
    if (::pread(fd, h, sizeof h, off_t(pos)) != ssize_t(sizeof h)) break;
    if (recordCrc(headerCrc, index, h) != get32(h + 20)) {
      // Marks seen before the damage stay set in kept, so callers need to look at ok first.
      s.ok = false;
      break;
    }
    uint32_t kind = get32(h);
    if (kind == kKeep) s.kept = true;
    if (kind == kEnd) {
      s.complete = pos + kRecordHeader == s.size;
      break;
    }
    // Only blocks carry data after their header; one with 1000 stored bytes moves pos by 1024. The
    // data is not read, so damage inside it goes unnoticed here, and a cut block simply takes pos
    // past the end.
    pos += kRecordHeader + (kind == kBlock ? get32(h + 8) : 0);
  }
  ::close(fd);
  return s;
}

}  // namespace journal
