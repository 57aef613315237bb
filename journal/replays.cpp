// The replays folder's names, its keep policy and the cache of what its journals' replays found.
#include "journal/replays.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "fileio/read_regular.h"
#include "fileio/temporaries.h"
#include "fileio/write_all.h"

namespace journal {

namespace {

// Splits "YYYYMMDD-HHMMSS[-N].qrj" into its stamp and clash number; false for any other name.
bool parseName(const std::string& name, std::string& stamp, long& n) {
  auto digits = [&](size_t from, size_t count) {
    if (from + count > name.size()) return false;
    for (size_t i = from; i < from + count; ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    return true;
  };
  // Nineteen characters is the shortest name taken: a 15-character stamp and ".qrj". Only the
  // shape is tested, not the calendar.
  if (!digits(0, 8) || name.size() < 19 || name[8] != '-' || !digits(9, 6)) return false;
  stamp = name.substr(0, 15);
  std::string rest = name.substr(15);
  if (rest == ".qrj") {
    n = 1;
    return true;
  }
  // The shortest suffix here is "-2.qrj", six characters. The length is tested first, so size() -
  // 4 cannot wrap below zero.
  if (rest.size() < 6 || rest[0] != '-' || rest.compare(rest.size() - 4, 4, ".qrj") != 0) return false;
  std::string number = rest.substr(1, rest.size() - 5);
  // Refusing leading zeros leaves one spelling for each number, and six digits at most keep
  // std::stol within range, so it cannot throw.
  if (number.empty() || number.size() > 6 || number[0] == '0') return false;
  for (char c : number)
    if (c < '0' || c > '9') return false;
  n = std::stol(number);
  // "-1" is refused because journalName writes no suffix for the first journal of a second.
  return n >= 2;
}

}  // namespace

std::string journalName(std::time_t t, int n) {
  std::tm local{};
  localtime_r(&t, &local);
  char name[64];
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026 and 12. The fixed
  // widths let stamps sort as text.
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::string s = name;
  if (n > 1) s += "-" + std::to_string(n);
  return s + ".qrj";
}

std::vector<ReplayFile> listReplays(const std::string& folder) {
  struct Entry {
    std::string stamp;
    long n;
    ReplayFile file;
  };
  std::vector<Entry> entries;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty list as one without journals.
  if (dir == nullptr) return {};
  while (dirent* e = ::readdir(dir)) {
    Entry entry;
    entry.file.name = e->d_name;
    // The name is tested before the file is touched, so foreign files, "." and ".." cost neither a
    // stat nor a scan.
    if (!parseName(entry.file.name, entry.stamp, entry.n)) continue;
    entry.file.path = folder + "/" + entry.file.name;
    struct stat st {};
    if (::stat(entry.file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Each listing scans every journal in the folder. One that does not check out is still listed,
    // with readable false, so pruning counts it too.
    Summary s = scanJournalFile(entry.file.path);
    entry.file.size = uint64_t(st.st_size);
    entry.file.kept = s.kept;
    entry.file.complete = s.complete;
    entry.file.readable = s.ok;
    entry.file.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  // Stamps have one width, so text order is time order. The clash number is compared as a number:
  // "-10" comes after "-2", where plain name order would put it before.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.stamp != b.stamp ? a.stamp < b.stamp : a.n < b.n; });
  std::vector<ReplayFile> files;
  for (auto& e : entries) files.push_back(std::move(e.file));
  return files;
}

void pruneReplays(const std::string& folder, const std::string& current, const ReplaysPolicy& policy, bool makingRoom) {
  std::vector<ReplayFile> files = listReplays(folder);
  // The sort is stable, so files with equal times keep the order of listReplays, by stamp and
  // clash number.
  std::stable_sort(files.begin(), files.end(),
                   [](const ReplayFile& a, const ReplayFile& b) { return a.modified < b.modified; });
  // Files are only marked here and unlinked at the end, so both limits are worked out on the same
  // list.
  std::vector<bool> gone(files.size(), false);
  // The paths are compared as text, so current must be spelled as listReplays builds it: the same
  // folder string, a slash and the name.
  auto isCurrent = [&](const ReplayFile& f) { return !current.empty() && f.path == current; };
  // The journal about to be made takes one place in advance: with keepRecent 20 and 20 unkept
  // files the count starts at 21, so the oldest goes and 19 stay.
  size_t unkept = makingRoom ? 1 : 0;
  for (const auto& f : files)
    if (!f.kept) ++unkept;
  // Oldest first: the unkept beyond the most recent ones go.
  for (size_t i = 0; i < files.size() && unkept > policy.keepRecent; ++i) {
    if (files[i].kept || isCurrent(files[i])) continue;
    gone[i] = true;
    --unkept;
  }
  // The total includes the kept journals and the current one, so older files make way for their
  // bytes as well.
  uint64_t total = 0;
  for (size_t i = 0; i < files.size(); ++i)
    if (!gone[i]) total += files[i].size;
  // Still too big: the oldest unkept, then the oldest kept.
  for (bool kept : {false, true}) {
    // With a limit of 50 MiB and, oldest first, a kept file of 30 and unkept ones of 15 and 10,
    // the total is 55: the 15 goes, 40 is left and the kept file is never reached.
    for (size_t i = 0; i < files.size() && total > policy.maxBytes; ++i) {
      if (gone[i] || files[i].kept != kept || isCurrent(files[i])) continue;
      gone[i] = true;
      total -= files[i].size;
    }
  }
  // A file that cannot be removed is passed over in silence; the next pruning finds it in the list
  // again.
  for (size_t i = 0; i < files.size(); ++i)
    if (gone[i]) ::unlink(files[i].path.c_str());
}

std::unique_ptr<Writer> startRun(const std::string& folder, std::time_t start, const ReplaysPolicy& policy,
                                 const Writer::Options& options) {
  // mkdir makes only the last part of the path. EEXIST also covers a plain file of that name, in
  // which case opening the journal below fails and gives the reason.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "Quorix: recording off: cannot make the folder %s: %s\n", folder.c_str(),
                 std::strerror(errno));
    return nullptr;
  }
  pruneReplays(folder, {}, policy, true);
  auto writer = std::make_unique<Writer>(options);
  std::string error;
  // Runs started in the same second ask for the same name. Writer::open creates the file
  // exclusively and sets existed when the name is taken, so an older journal is never overwritten
  // and the next number is tried. Any other failure ends the loop, since another name would not
  // help.
  for (int n = 1; n <= 1000; ++n) {
    bool existed = false;
    if (writer->open(folder + "/" + journalName(start, n), error, existed)) return writer;
    if (!existed) break;
  }
  std::fprintf(stderr, "Quorix: recording off: %s\n", error.c_str());
  return nullptr;
}

void finishRun(std::unique_ptr<Writer> writer, const std::string& folder, const ReplaysPolicy& policy) {
  if (!writer) return;
  // The path is copied while the writer still exists; the pruning needs it to spare this run's
  // journal.
  std::string path = writer->path();
  // close waits for the writing thread to store the last block and the end record, so pruning sees
  // the file's final size and time.
  writer->close();
  writer.reset();
  pruneReplays(folder, path, policy);
}

// ---- SHA-256 (FIPS 180-4)

namespace {

constexpr std::array<uint32_t, 64> kSha256Rounds = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// SHA-256 fed in pieces.
class Sha256State {
 public:
  // Between calls block_ holds used_ waiting bytes, always fewer than 64. With 60 waiting, a piece
  // of 10 gives 4 to fill the block, which is compressed, and leaves 6 waiting.
  void add(const uint8_t* data, size_t size) {
    if (size == 0) return;  // an empty piece may come with no buffer at all
    total_ += size;
    if (used_ > 0) {
      const size_t take = std::min(size, block_.size() - used_);
      std::memcpy(block_.data() + used_, data, take);
      used_ += take;
      data += take;
      size -= take;
      // The block is still not full, so this must return: the copy at the end would overwrite the
      // waiting bytes from the start of the block.
      if (used_ < block_.size()) return;
      compress(block_.data());
      used_ = 0;
    }
    for (; size >= 64; data += 64, size -= 64) compress(data);
    std::memcpy(block_.data(), data, size);
    used_ = size;
  }
  // Writes eight bytes, lowest first, on any machine, so hashes built from numbers are the same
  // everywhere.
  void add64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    add(b, sizeof b);
  }

  // Padding goes through add and changes the state, so finish may be called once and nothing may
  // be added after it.
  Sha256 finish() {
    // The length is taken before the padding, because add counts the padding bytes in total_ too.
    const uint64_t bits = total_ * 8;
    const uint8_t one = 0x80, zero = 0;
    // The mark and the zeros bring the block to 56 bytes, leaving eight for the length. With 60
    // bytes waiting there is no room: the zeros fill that block, which is compressed, and go on to
    // 56 in a new one.
    add(&one, 1);
    while (used_ != 56) add(&zero, 1);
    uint8_t length[8];
    // The length goes highest byte first, as the standard asks, unlike add64. Its eight bytes fill
    // the block, so add compresses it at once.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    add(length, 8);
    Sha256 out{};
    for (size_t i = 0; i < 8; ++i)
      for (size_t k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(h_[i] >> (24 - 8 * k));
    return out;
  }

 private:
  // n must lie between 1 and 31: a shift by 32 is undefined for a 32-bit value.
  static uint32_t rotr(uint32_t x, int n) { return x >> n | x << (32 - n); }

  // Folds exactly 64 bytes into h_. The bytes come from block_ or straight from the caller's
  // buffer; used_ and total_ are left to add.
  void compress(const uint8_t* p) {
    uint32_t w[64];
    for (size_t i = 0; i < 16; ++i)
      w[i] = uint32_t{p[4 * i]} << 24 | uint32_t{p[4 * i + 1]} << 16 | uint32_t{p[4 * i + 2]} << 8 | p[4 * i + 3];
    for (size_t i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (size_t i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Rounds[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
  }

  std::array<uint32_t, 8> h_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<uint8_t, 64> block_{};
  size_t used_ = 0;
  uint64_t total_ = 0;
};

}  // namespace

Sha256 sha256(const uint8_t* data, size_t size) {
  Sha256State state;
  state.add(data, size);
  return state.finish();
}

struct Sha256Builder::State : Sha256State {};
Sha256Builder::Sha256Builder() : state_(std::make_unique<State>()) {}
// Defined here because the unique_ptr needs the complete State to delete it, and the header only
// declares it.
Sha256Builder::~Sha256Builder() = default;
void Sha256Builder::add(const void* data, size_t size) { state_->add(static_cast<const uint8_t*>(data), size); }
Sha256 Sha256Builder::finish() { return state_->finish(); }

// ---- The cache of replay results

bool VerifyKey::operator<(const VerifyKey& o) const {
  // Every field takes part, so two keys are the same only when all four agree. A field added to
  // VerifyKey must be added here and to the cache file, or results for different conditions would
  // share an entry.
  return std::tie(journal, size, rulesFingerprint, dataFiles) <
         std::tie(o.journal, o.size, o.rulesFingerprint, o.dataFiles);
}

namespace {

// The files a replay loads and checks against the recorded run: pictures, sounds and songs.
bool isLoadedDataFile(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  // Only A to Z are folded, whatever the locale, so "SONG.MID" counts as "mid".
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "bmp" || ext == "jpg" || ext == "wav" || ext == "mid";
}

// The cache file: "QRXVCACH", a format version, the entries, then a CRC-32 of all before it.
// Little-endian; strings are a 32-bit length and their bytes.
constexpr char kCacheMagic[8] = {'Q', 'R', 'X', 'V', 'C', 'A', 'C', 'H'};
// Raise this when the layout written by encodeEntry changes: decodeCache refuses any other number,
// and the cache starts empty.
constexpr uint32_t kCacheVersion = 1;
// Far beyond a journal's games or a typed name; a larger claim is a damaged file.
constexpr uint32_t kMaxCachedGames = 100000, kMaxCachedString = 4096;

class Encoder {
 public:
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void text(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  std::vector<uint8_t> out;
};

// Reads never go past the end, and a failure sticks: a number that does not fit reads as 0 and
// sets bad_. A caller may therefore read several numbers in a row and ask bad() once.
class Decoder {
 public:
  Decoder(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  bool bytes(void* to, size_t n) {
    if (size_t(end_ - p_) < n) return fail();
    std::memcpy(to, p_, n);
    p_ += n;
    return true;
  }
  uint64_t uint(int width) {
    if (end_ - p_ < width) {
      bad_ = true;
      return 0;
    }
    uint64_t v = 0;
    // Each byte is widened before the shift, since shifting an int by up to 56 bits would be
    // undefined. width may be 8 at most.
    for (int i = 0; i < width; ++i) v |= uint64_t{p_[i]} << (8 * i);
    p_ += width;
    return v;
  }
  uint32_t u32() { return static_cast<uint32_t>(uint(4)); }
  uint64_t u64() { return uint(8); }
  bool text(std::string& s) {
    const uint32_t n = u32();
    if (bad_ || n > kMaxCachedString || size_t(end_ - p_) < n) return fail();
    s.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return true;
  }
  bool bad() const { return bad_; }
  bool atEnd() const { return p_ == end_; }

 private:
  bool fail() {
    bad_ = true;
    return false;
  }

  const uint8_t* p_;
  const uint8_t* end_;
  bool bad_ = false;
};

// The order and widths of the fields must match decodeEntry step by step, as the file carries no
// field names.
void encodeEntry(Encoder& e, const VerifyKey& key, const VerifyResult& r) {
  e.bytes(key.journal.data(), key.journal.size());
  e.u64(key.size);
  e.u64(key.rulesFingerprint);
  e.bytes(key.dataFiles.data(), key.dataFiles.size());
  e.u32(r.complete ? 1 : 0);
  e.u32(static_cast<uint32_t>(r.games.size()));
  for (const FinishedGame& g : r.games) {
    e.u32(static_cast<uint32_t>(g.difficulty));
    e.u32(static_cast<uint32_t>(g.score));
    e.text(g.name);
    e.u32(g.frame);
    e.u64(static_cast<uint64_t>(g.endedAt));
    e.u32(g.enteredLocalTable ? 1 : 0);
  }
}

bool decodeEntry(Decoder& d, VerifyKey& key, VerifyResult& r) {
  if (!d.bytes(key.journal.data(), key.journal.size())) return false;
  key.size = d.u64();
  key.rulesFingerprint = d.u64();
  if (!d.bytes(key.dataFiles.data(), key.dataFiles.size())) return false;
  // ok is not in the file: put takes only results that are ok, so each stored entry was one.
  r.ok = true;
  const uint32_t complete = d.u32();
  const uint32_t games = d.u32();
  // Checked before the loop, so a damaged count cannot ask for an endless run of games.
  if (d.bad() || complete > 1 || games > kMaxCachedGames) return false;
  for (uint32_t i = 0; i < games; ++i) {
    FinishedGame g{};
    g.difficulty = static_cast<int32_t>(d.u32());
    g.score = static_cast<int32_t>(d.u32());
    if (!d.text(g.name)) return false;
    g.frame = d.u32();
    g.endedAt = static_cast<int64_t>(d.u64());
    const uint32_t entered = d.u32();
    if (d.bad() || entered > 1) return false;
    g.enteredLocalTable = entered == 1;
    r.games.push_back(std::move(g));
  }
  r.complete = complete == 1;
  return !d.bad();
}

// The entries of a cache file's bytes; false (and nothing) for anything but a whole, intact one.
bool decodeCache(const std::vector<uint8_t>& bytes, std::map<VerifyKey, VerifyResult>& entries) {
  // The smallest whole file is 20 bytes: the magic, then version, count and CRC of four each. This
  // also keeps size() - 4 from wrapping.
  if (bytes.size() < sizeof kCacheMagic + 12 || std::memcmp(bytes.data(), kCacheMagic, sizeof kCacheMagic) != 0)
    return false;
  const size_t body = bytes.size() - 4;
  Decoder crc(bytes.data() + body, 4);
  if (crc.u32() != crc32(0, bytes.data(), body)) return false;
  Decoder d(bytes.data() + sizeof kCacheMagic, body - sizeof kCacheMagic);
  if (d.u32() != kCacheVersion) return false;
  const uint32_t count = d.u32();
  std::map<VerifyKey, VerifyResult> read;
  // A count larger than the entries present ends at the first one that runs out of bytes; a
  // smaller one leaves bytes over, which atEnd catches.
  for (uint32_t i = 0; i < count; ++i) {
    VerifyKey key;
    VerifyResult r;
    if (!decodeEntry(d, key, r)) return false;
    read[key] = std::move(r);
  }
  if (d.bad() || !d.atEnd()) return false;
  // The entries are gathered aside and handed over only here, so a failure halfway leaves the
  // caller's map as it was.
  entries = std::move(read);
  return true;
}

}  // namespace

Sha256 dataFilesHash(const std::string& gameFolder) {
  const std::string data = gameFolder + "/data";
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(data.c_str())) {
    while (const dirent* e = ::readdir(dir))
      if (isLoadedDataFile(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(dir);
  }
  // readdir gives names in no fixed order; without the sort the same files could give different
  // hashes.
  std::sort(names.begin(), names.end());
  Sha256State state;
  for (const std::string& name : names) {
    // A file that cannot be read counts as such: the replay would find it so too.
    const fileio::ReadResult r = fileio::readRegularFile((data + "/" + name).c_str(), kMaxJournalFile);
    // The lengths go in before the bytes, so a name and its contents cannot run together: "ab"
    // with "c" hashes differently from "a" with "bc".
    state.add64(name.size());
    state.add(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    // UINT64_MAX stands for a file that cannot be read, which sets it apart from an empty one,
    // whose size is 0.
    state.add64(r.ok() ? r.bytes.size() : UINT64_MAX);
    state.add(r.bytes.data(), r.bytes.size());
  }
  return state.finish();
}

VerifiedCache::VerifiedCache(std::string folder) : folder_(std::move(folder)) {
  // A missing file leaves changed_ false, so a listing with nothing to store makes no cache file.
  // Any other failure sets it, and the next save replaces the file.
  const fileio::ReadResult r = fileio::readRegularFile((folder_ + "/" + kVerifiedCacheFile).c_str(), kMaxVerifiedCache);
  // Damaged, foreign or missing: empty, and written anew by the next save.
  if (!r.ok() || !decodeCache(r.bytes, entries_)) changed_ = r.status != fileio::ReadStatus::Missing;
}

const VerifyResult* VerifiedCache::find(const VerifyKey& key) {
  // Noted even when nothing is found, so save keeps what other builds or data files found for this
  // journal. The pointer returned leads into entries_ and holds only until that entry is replaced
  // or erased.
  asked_.insert({key.journal, key.size});
  const auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  used_.insert(key);
  return &it->second;
}

void VerifiedCache::put(const VerifyKey& key, const VerifyResult& result) {
  asked_.insert({key.journal, key.size});
  // A refused result is not stored, but the journal already counts as asked for, so its other
  // entries stay.
  if (!result.ok) return;
  entries_[key] = result;
  entries_[key].error.clear();
  used_.insert(key);
  changed_ = true;
}

namespace {

// Takes away the entries of journals not asked for: true when there were any.
bool forgetUnasked(std::map<VerifyKey, VerifyResult>& entries, const std::set<std::pair<Sha256, uint64_t>>& asked) {
  bool forgot = false;
  for (auto it = entries.begin(); it != entries.end();) {
    // Only the journal's hash and size are compared, so entries under other rules or data files
    // stay as long as the journal is listed.
    if (asked.count({it->first.journal, it->first.size}) == 0) {
      it = entries.erase(it);
      forgot = true;
    } else {
      ++it;
    }
  }
  return forgot;
}

// The cache file's bytes: what this listing used first, then what other builds or data files
// found for the same journals; what the reader would refuse is not written (those are replayed
// next time).
std::vector<uint8_t> encodeCache(const std::map<VerifyKey, VerifyResult>& entries, const std::set<VerifyKey>& used) {
  Encoder e;
  e.bytes(kCacheMagic, sizeof kCacheMagic);
  e.u32(kCacheVersion);
  e.u32(0);  // the count, once known
  uint32_t count = 0;
  // Two passes over the same map: when the file reaches its size limit, the entries this listing
  // used have already had their room.
  for (const bool firstUsed : {true, false}) {
    for (const auto& [key, result] : entries) {
      if ((used.count(key) > 0) != firstUsed) continue;
      const size_t before = e.out.size();
      encodeEntry(e, key, result);
      // The entry is written first and measured after, with four bytes held back for the CRC. One
      // that does not fit is cut off again, and the loop goes on because a smaller one may still
      // fit.
      if (e.out.size() + 4 > kMaxVerifiedCache) {
        e.out.resize(before);
        continue;
      }
      ++count;
    }
  }
  // Fills in the count at byte 12, after the magic and the version. This must come before the CRC,
  // which covers it.
  for (int i = 0; i < 4; ++i) e.out[sizeof kCacheMagic + 4 + size_t(i)] = static_cast<uint8_t>(count >> (8 * i));
  e.u32(crc32(0, e.out.data(), e.out.size()));
  return std::move(e.out);
}

// Writes the cache file through a temporary renamed over it. One writer at a time: it alone may
// take away the temporaries a stopped one left.
bool writeCacheFile(const std::string& folder, const std::vector<uint8_t>& bytes) {
  // The lock is taken on the folder, not on the cache file, because each save renames a new file
  // over the old one and a lock would stay with the old one.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  // Does not wait: while another listing holds the lock, this save just gives up.
  if (::flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(folderFd);
    return false;
  }
  fileio::removeTemporariesOf(folder, kVerifiedCacheFile);
  // The temporary lies in the same folder because rename cannot cross file systems. mkstemp
  // replaces the six X's in place.
  std::string temporary = folder + "/." + kVerifiedCacheFile + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  bool saved = false;
  if (fd >= 0) {
    // The bytes are forced to disk before the rename, so that a crash does not leave the cache's
    // name on a half-written file.
    saved = fileio::writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // close stands first in the condition so the descriptor is closed even when writing failed.
    saved = ::close(fd) == 0 && saved;
    saved = saved && ::rename(temporary.c_str(), (folder + "/" + kVerifiedCacheFile).c_str()) == 0;
    if (!saved) ::unlink(temporary.c_str());
  }
  ::close(folderFd);
  return saved;
}

}  // namespace

bool VerifiedCache::save() {
  // Forgetting comes before the test of changed_: a journal's removal alone is reason enough to
  // write the file.
  if (forgetUnasked(entries_, asked_)) changed_ = true;
  if (!changed_) return true;
  const bool saved = writeCacheFile(folder_, encodeCache(entries_, used_));
  // After a failure changed_ stays true, so a later save tries again.
  if (saved) changed_ = false;
  return saved;
}

std::vector<VerifiedReplay> verifyReplays(const std::string& folder, const ReplayVerifier& verify,
                                          const std::string& gameFolder) {
  std::vector<VerifiedReplay> listed;
  std::vector<ReplayFile> files = listReplays(folder);
  // Returning here spares hashing the data files and leaves an existing cache file untouched.
  if (files.empty()) return listed;
  VerifiedCache cache(folder);
  // The rules and data files are the same for the whole listing, so they are worked out once; only
  // journal and size change in the loop.
  VerifyKey key;
  key.rulesFingerprint = rulesFingerprint();
  key.dataFiles = dataFilesHash(gameFolder);
  for (ReplayFile& file : files) {
    VerifiedReplay l;
    l.file = std::move(file);
    std::vector<uint8_t> bytes;
    // A journal that cannot be read is still listed, with the reason in its result.
    if (!readFile(l.file.path, bytes, l.result.error)) {
      listed.push_back(std::move(l));
      continue;
    }
    // The hash is taken of the very bytes handed to verify, so a file that changes meanwhile
    // cannot get its result stored under the wrong key.
    key.journal = sha256(bytes.data(), bytes.size());
    key.size = bytes.size();
    if (const VerifyResult* known = cache.find(key)) {
      l.result = *known;
    } else {
      l.result = verify(bytes);
      cache.put(key, l.result);
    }
    listed.push_back(std::move(l));
  }
  // Saved once, after the loop: save drops every journal not yet asked for, so an earlier call
  // would lose the entries of those still to come.
  cache.save();
  return listed;
}

}  // namespace journal
