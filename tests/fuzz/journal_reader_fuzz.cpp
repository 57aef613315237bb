// The journal reader on any bytes: it refuses or reads, within bounded memory, and what it says
// of a file it reads holds together. Read as this build (the rules fingerprint checked), as any
// build (so seeds written before a change to the core still reach the blocks), and once more with
// every checksum made right, so that mutations get past them to the records and the decompressor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "journal/format.h"
#include "journal/format_internal.h"

namespace {

void check(const journal::ReadResult& r, size_t size) {
  if (!r.ok) {
    if (r.error.empty() || !r.events.empty()) std::abort();
    return;
  }
  if (r.validBytes > size || (r.complete && r.validBytes != size)) std::abort();
  if (r.blocks == 0 && !r.events.empty()) std::abort();
}

// Rewrites the header's checksum and each record's, and each block's data checksum.
std::vector<uint8_t> withChecksumsRight(const uint8_t* data, size_t size) {
  using namespace journal::detail;
  std::vector<uint8_t> b(data, data + size);
  if (size < kHeaderFixed) return b;
  size_t pos = kHeaderFixed + (size_t(b[16]) | size_t(b[17]) << 8);
  if (pos + 4 > size) return b;
  uint32_t headerCrc = journal::crc32(0, b.data(), pos);
  put32(b.data() + pos, headerCrc);
  pos += 4;
  for (uint32_t index = 0; size - pos >= kRecordHeader; ++index) {
    uint8_t* h = b.data() + pos;
    size_t stored = get32(h) == kBlock ? get32(h + 8) : 0;
    if (stored > size - pos - kRecordHeader) stored = 0;
    if (get32(h) == kBlock) put32(h + 16, journal::crc32(0, h + kRecordHeader, stored));
    put32(h + 20, recordCrc(headerCrc, index, h));
    pos += kRecordHeader + stored;
  }
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check(journal::readJournal(data, size), size);
  journal::ReadOptions any;
  any.anyRulesBuild = true;
  any.maxEvents = 64u * 1024 * 1024;
  journal::ReadResult r = journal::readJournal(data, size, any);
  check(r, size);
  // A cut at the end of the last whole record reads the same events.
  if (r.ok && r.validBytes < size) {
    journal::ReadResult again = journal::readJournal(data, r.validBytes, any);
    if (!again.ok || again.events != r.events || again.lastFrame != r.lastFrame) std::abort();
  }
  auto fixed = withChecksumsRight(data, size);
  check(journal::readJournal(fixed.data(), fixed.size(), any), size);
  return 0;
}
