// A cheater's tool: rewrites a journal's events and writes them out again with the game's own
// writer, every checksum valid, as anyone with the file's description could.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "journal/format.h"

// The journal with its events replaced by what edit makes of them (one block up to the same
// last frame, and the end mark if the original had one).
template <class Edit>
std::string rewriteJournal(const std::string& journal, Edit edit) {
  const journal::ReadResult r = journal::readJournal(reinterpret_cast<const uint8_t*>(journal.data()), journal.size());
  if (!r.ok) throw std::runtime_error("the journal to rewrite does not read: " + r.error);
  std::vector<uint8_t> events = r.events;
  edit(events);
  char path[] = "/tmp/quorix-rewritten-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("no temporary file");
  close(fd);
  unlink(path);
  {
    journal::Writer w;
    std::string error;
    if (!w.open(path, error)) throw std::runtime_error(error);
    w.append(events.data(), events.size());
    w.endFrame(r.lastFrame);
    if (r.kept) w.markKept();
    w.close();
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  unlink(path);
  return bytes.str();
}

// The LEB128 number that starts at `at`, zigzagged: the signed change the event stream stores.
inline int64_t readZigzag(const std::vector<uint8_t>& b, size_t at, size_t& end) {
  uint64_t v = 0;
  int shift = 0;
  for (end = at; end < b.size(); ++end) {
    v |= static_cast<uint64_t>(b[end] & 0x7f) << shift;
    shift += 7;
    if (!(b[end] & 0x80)) break;
  }
  ++end;
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

inline std::vector<uint8_t> zigzag(int64_t value) {
  uint64_t v = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
  std::vector<uint8_t> out;
  do {
    out.push_back(static_cast<uint8_t>((v & 0x7f) | (v > 0x7f ? 0x80 : 0)));
    v >>= 7;
  } while (v);
  return out;
}

// The journal re-dated by `seconds`: its recorded clock (the first current-time value, which
// every later one counts from) moved. `sameRunLater` is the same run recorded with its clock set
// later, which shows where that value lies in the events.
inline std::string redateJournal(const std::string& journal, const std::string& sameRunLater, int64_t seconds) {
  const journal::ReadResult later = journal::readJournal(reinterpret_cast<const uint8_t*>(sameRunLater.data()),
                                                         sameRunLater.size());
  return rewriteJournal(journal, [&](std::vector<uint8_t>& events) {
    size_t at = 0;
    while (at < events.size() && at < later.events.size() && events[at] == later.events[at]) ++at;
    while (at > 0 && (events[at - 1] & 0x80)) --at;  // back to the number's first byte
    size_t end = 0;
    const int64_t value = readZigzag(events, at, end);
    const std::vector<uint8_t> moved = zigzag(value + seconds);
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(at), events.begin() + static_cast<std::ptrdiff_t>(end));
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(), moved.end());
  });
}
