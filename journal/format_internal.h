// Layout constants and little-endian helpers shared by the journal's writer and readers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace journal::detail {

inline constexpr char kMagic[4] = {'Q', 'R', 'X', 'J'};
// magic, format version, rules fingerprint, game version length; then the game version and a
// checksum of everything before it.
inline constexpr size_t kHeaderFixed = 4 + 4 + 8 + 2;
inline constexpr size_t kMaxGameVersion = 64;
// tag, last frame, stored size, raw size, data checksum, header checksum.
inline constexpr size_t kRecordHeader = 24;
inline constexpr size_t kMaxStored = 16u * 1024 * 1024;
inline constexpr size_t kMaxRaw = 16u * 1024 * 1024;
// What a journal can honestly hold, checked before anything is allocated for a claim: a block's
// events come to at most a floor plus kMaxRatio times its compressed bytes, and all the events
// read so far to at most a larger floor plus kMaxRatio times the file's bytes up to there. Play
// compresses some 250 to 1, an idle game on virtual time below 900 to 1 in one block; a few
// kilobytes of crafted zeros that claim hundreds of megabytes are refused.
inline constexpr uint64_t kBlockEventsFloor = 1u << 20;
inline constexpr uint64_t kFileEventsFloor = 4u << 20;
inline constexpr uint64_t kMaxRatio = 1024;
// The most events a reader takes from one journal, and so the most the writer puts in one:
// some 69 hours of play.
inline constexpr uint64_t kMaxEvents = 256u * 1024 * 1024;

inline constexpr bool blockWithinRatio(uint64_t raw, uint64_t stored) {
  return raw <= kBlockEventsFloor + kMaxRatio * stored;
}
inline constexpr bool fileWithinRatio(uint64_t events, uint64_t fileBytes) {
  return events <= kFileEventsFloor + kMaxRatio * fileBytes;
}
// The decoder's history is bounded too, so a hostile stream cannot ask for a large window.
inline constexpr int kWindowLog = 16;
inline constexpr int kMaxWindowLog = 23;
// The compressor's window and match tables: level 12's search over 2^14 tables keeps the
// writer's context to about 0.57 MB of the game's memory (level 19 over 2^16 tables took 1.46 MB,
// the level's own tables some 80 MB) and compresses some fifteen times faster, for a journal
// about a tenth larger; a block is a few kilobytes anyway.
inline constexpr int kSearchLog = 14;

inline constexpr uint32_t tag(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kBlock = tag('Q', 'B', 'L', 'K');
inline constexpr uint32_t kKeep = tag('Q', 'K', 'E', 'P');
inline constexpr uint32_t kEnd = tag('Q', 'E', 'N', 'D');

inline uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t get64(const uint8_t* p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }
inline void put16(std::string& s, uint16_t v) {
  s += char(v & 0xff);
  s += char(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(uint8_t(v >> (8 * i)));
}
inline void put64(std::string& s, uint64_t v) {
  put32(s, uint32_t(v));
  put32(s, uint32_t(v >> 32));
}

// The file header of this build.
std::string encodeHeader();
// A record header's own checksum: bound to the file (through the header's checksum) and to the
// record's place in it, so records cannot be moved, repeated or taken from another journal.
uint32_t recordCrc(uint32_t headerCrc, uint32_t index, const uint8_t* first20);

}  // namespace journal::detail
