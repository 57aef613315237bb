// replay-list's cache of replay results (replays/verified.cache) on any bytes, as they are and
// with their checksum made right so that mutations reach the entries: read, its first entry asked
// for, one result put, saved, and read back, where what was found and put must come back as it was.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/format.h"
#include "journal/replays.h"
#include "tests/fuzz/scratch.h"

namespace {

std::string folder;

uint64_t get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}

// The key of the file's first entry, as far as the bytes reach (after the magic, the version and
// the count).
journal::VerifyKey firstKey(const std::vector<uint8_t>& b) {
  journal::VerifyKey key;
  constexpr size_t at = 16;
  if (b.size() < at + 80) return key;
  std::memcpy(key.journal.data(), b.data() + at, 32);
  key.size = get64(b.data() + at + 32);
  key.rulesFingerprint = get64(b.data() + at + 40);
  std::memcpy(key.dataFiles.data(), b.data() + at + 48, 32);
  return key;
}

bool same(const journal::VerifyResult& a, const journal::VerifyResult& b) {
  if (a.ok != b.ok || a.complete != b.complete || a.games.size() != b.games.size()) return false;
  for (size_t i = 0; i < a.games.size(); ++i) {
    const journal::FinishedGame &x = a.games[i], &y = b.games[i];
    if (x.difficulty != y.difficulty || x.score != y.score || x.name != y.name || x.frame != y.frame ||
        x.endedAt != y.endedAt || x.enteredLocalTable != y.enteredLocalTable)
      return false;
  }
  return true;
}

void readAskSaveAndReadBack(const std::vector<uint8_t>& bytes) {
  fuzz::writeFile(folder + "/" + journal::kVerifiedCacheFile, bytes.data(), bytes.size());
  const journal::VerifyKey asked = firstKey(bytes);
  journal::VerifyKey mine;
  mine.journal.fill(0xA5);
  mine.size = bytes.size();
  journal::VerifyResult result;
  result.ok = true;
  result.complete = true;
  result.games.push_back({2, 12345, std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 16)), 600,
                          1766000000, true});

  journal::VerifyResult found;
  bool wasFound = false;
  {
    journal::VerifiedCache cache(folder);
    if (const journal::VerifyResult* r = cache.find(asked)) {
      found = *r;
      wasFound = true;
    }
    cache.put(mine, result);
    if (!cache.save()) std::abort();
  }
  journal::VerifiedCache again(folder);
  const journal::VerifyResult* back = again.find(mine);
  if (!back || !same(*back, result)) std::abort();
  if (wasFound && (asked < mine || mine < asked)) {
    const journal::VerifyResult* kept = again.find(asked);
    if (!kept || !same(*kept, found)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = fuzz::scratchFolder("cache");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  readAskSaveAndReadBack(bytes);
  if (size >= 4) {
    const uint32_t crc = journal::crc32(0, bytes.data(), size - 4);
    for (size_t i = 0; i < 4; ++i) bytes[size - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    readAskSaveAndReadBack(bytes);
  }
  return 0;
}
