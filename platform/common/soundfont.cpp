// Reading a SoundFont 2 file's structure and preset tables, and writing cut-down images of it.
//
// The zones a note reaches are judged as the synthesizer judges them when it reads the file: a
// key range counts only as a zone's first generator and a velocity range only as its first or
// second, the first instrument (sample) generator ends the zone, and a zone without one is a
// global zone. Zones are kept or dropped whole, in their order, and the generators and
// modulators of a kept zone are copied byte for byte, so the synthesizer reads the same zones
// from the image as from the file, less the ones no note of the song can reach.
#include "platform/common/soundfont.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace platform::soundfont {

namespace {

// The records of the preset tables: their sizes and the fields read or rewritten, by offset.
namespace phdr {  // a preset header
constexpr size_t kSize = 38, kProgram = 20, kBank = 22, kFirstBag = 24;
}
namespace inst {  // an instrument header
constexpr size_t kSize = 22, kFirstBag = 20;
}
namespace bag {  // a zone: where its generators and modulators start
constexpr size_t kSize = 4, kFirstGen = 0, kFirstMod = 2;
}
namespace shdr {  // a sample header
constexpr size_t kSize = 46, kStart = 20, kEnd = 24, kLoopStart = 28, kLoopEnd = 32, kLink = 42, kType = 44;
}
namespace gen {  // a generator: its operator and its amount (a range is two bytes, low and high)
constexpr size_t kSize = 4, kOperator = 0, kAmount = 2;
}
constexpr size_t kModSize = 10;
constexpr size_t kPhdrSize = phdr::kSize, kBagSize = bag::kSize, kGenSize = gen::kSize, kInstSize = inst::kSize,
                 kShdrSize = shdr::kSize;
constexpr uint16_t kGenKeyRange = 43, kGenVelRange = 44, kGenInstrument = 41, kGenSampleId = 53;
constexpr uint16_t kSampleRom = 0x8000, kSampleCompressed = 0x10;
// The synthesizer reads this many sample words after a sample's end along with it.
constexpr uint64_t kSamplePadWords = 46;
// Far beyond any real soundfont's preset tables (FluidR3's are 200 KB).
constexpr uint64_t kMaxTableBytes = 64u << 20;
constexpr uint64_t kMaxInfoBytes = 1u << 20;

// Put together byte by byte, so it works at any alignment and on a host of either byte order.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void set16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void set32(uint8_t* p, uint32_t v) {
  set16(p, v & 0xFFFF);
  set16(p + 2, v >> 16);
}
void putId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// The count includes the terminal record, so callers take one off where they want real entries.
// parse has refused tables whose length is no multiple of the record size, so nothing is rounded
// away.
size_t records(const std::vector<uint8_t>& chunk, size_t size) { return chunk.size() / size; }

// Record i of a table of records of `size` bytes, and its fields.
const uint8_t* record(const std::vector<uint8_t>& table, size_t size, size_t i) { return table.data() + i * size; }
uint16_t field16(const std::vector<uint8_t>& table, size_t size, size_t i, size_t field) {
  return le16(record(table, size, i) + field);
}
uint32_t field32(const std::vector<uint8_t>& table, size_t size, size_t i, size_t field) {
  return le32(record(table, size, i) + field);
}

// The records [from, to) of a table, appended to `out`.
void copyRecords(std::vector<uint8_t>& out, const std::vector<uint8_t>& table, size_t size, size_t from, size_t to) {
  out.insert(out.end(), table.begin() + ptrdiff_t(from * size), table.begin() + ptrdiff_t(to * size));
}

// A chunk: its id, its size and its body.
void putChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
  putId(out, id);
  put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// Header records point at their first bag, bags at their first generator and modulator: in
// order, from the first record, with the terminal record ending the last.
bool indicesInOrder(const std::vector<uint8_t>& headers, size_t recordSize, size_t field, size_t targets,
                    bool terminalOptional) {
  const size_t n = headers.size() / recordSize;
  uint32_t previous = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t index = field16(headers, recordSize, i, field);
    if ((i == 0 && index != 0) || index < previous) return false;
    previous = index;
  }
  return previous + 1 == targets || (terminalOptional && previous == targets);
}

// A zone as the synthesizer reads it: its range and the instrument or sample it ends with.
struct ZoneRange {
  bool hasTarget = false;  // false: a global zone
  uint16_t target = 0;
  // Both ends are inclusive. A zone without range generators keeps these defaults and so takes
  // every key and velocity.
  int keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;

  bool reaches(uint16_t note) const {
    // A note packs its key above the low seven bits and its velocity in them: 7780 is key 60 (60 *
    // 128 = 7680) at velocity 100.
    const int key = note >> 7, vel = note & 0x7F;
    return key >= keyLo && key <= keyHi && vel >= velLo && vel <= velHi;
  }
};

// The generators [from, to) of a generator table, read as the synthesizer reads a zone's.
ZoneRange readZone(const std::vector<uint8_t>& gens, uint32_t from, uint32_t to, uint16_t targetGen) {
  ZoneRange z;
  int level = 0;
  for (uint32_t g = from; g < to; ++g) {
    const uint8_t* p = record(gens, kGenSize, g);
    const uint16_t id = le16(p + gen::kOperator);
    if (id == kGenKeyRange) {
      if (level == 0) {
        level = 1;
        z.keyLo = std::min(p[2], p[3]);  // a reversed range is read as the range it spans
        z.keyHi = std::max(p[2], p[3]);
      }
    } else if (id == kGenVelRange) {
      if (level <= 1) {
        level = 2;
        z.velLo = std::min(p[2], p[3]);
        z.velHi = std::max(p[2], p[3]);
      }
    } else if (id == targetGen) {
      z.hasTarget = true;
      z.target = le16(p + 2);
      break;
    } else {
      level = 2;
    }
  }
  return z;
}

// Zone b of a bag table, read from its generators.
ZoneRange zoneOf(const std::vector<uint8_t>& bags, const std::vector<uint8_t>& gens, size_t b, uint16_t targetGen) {
  return readZone(gens, field16(bags, kBagSize, b, bag::kFirstGen), field16(bags, kBagSize, b + 1, bag::kFirstGen),
                  targetGen);
}

// The notes that reach an instrument, from the preset zones that lead to it.
struct Reach {
  // When set, the notes list no longer matters: reaches accepts any range.
  bool everyNote = false;
  std::vector<uint16_t> notes;

  // Called once for each preset zone leading to the instrument. The same note may be appended
  // several times; cutDown sorts and thins the list before it is searched. With every set the
  // zone's range is not applied, so the instrument counts as reached by all notes.
  void add(const std::vector<uint16_t>& from, bool every, const ZoneRange& range) {
    if (every) everyNote = true;
    for (uint16_t n : from)
      if (range.reaches(n)) notes.push_back(n);
  }
  bool reaches(const ZoneRange& range) const {
    if (everyNote) return true;
    return std::any_of(notes.begin(), notes.end(), [&](uint16_t n) { return range.reaches(n); });
  }
};

}  // namespace

// ---- the image

void Image::add(std::vector<uint8_t> bytes) {
  // An empty held vector is what marks a piece as lying in the source, so an empty piece stored
  // here would be mistaken for one.
  if (bytes.empty()) return;
  Piece piece;
  // Pieces are only ever appended at the current end, so they stay sorted by at and leave no gaps.
  // Image::read relies on both.
  piece.at = size_;
  piece.length = bytes.size();
  piece.held = std::move(bytes);
  size_ += piece.length;
  pieces_.push_back(std::move(piece));
}

// Only notes where the bytes lie; nothing is read from the source until Image::read asks for them.
void Image::addSource(uint64_t offset, uint64_t length) {
  if (length == 0) return;
  Piece piece;
  piece.at = size_;
  piece.length = length;
  piece.sourceOffset = offset;
  size_ += length;
  pieces_.push_back(std::move(piece));
}

bool Image::read(uint64_t offset, void* out, size_t count) const {
  // Testing offset first keeps size_ - offset from wrapping, and the comparison avoids adding
  // offset and count, which could overflow.
  if (offset > size_ || count > size_ - offset) return false;
  auto* to = static_cast<uint8_t*>(out);
  // The last piece that starts at or before offset, then those after it.
  size_t i = static_cast<size_t>(
      std::upper_bound(pieces_.begin(), pieces_.end(), offset, [](uint64_t at, const Piece& p) { return at < p.at; }) -
      pieces_.begin());
  // The first piece starts at 0, so with anything to read the search gives at least 1 and --i
  // lands on the piece holding offset. With pieces at 0 (100 bytes) and 100 (50 bytes), a read of
  // 20 at 90 takes 10 bytes from the first and 10 from the second.
  for (--i; count > 0; ++i) {
    const Piece& piece = pieces_[i];
    const uint64_t within = offset - piece.at;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, piece.length - within));
    if (piece.held.empty()) {
      // A failure part way leaves the bytes copied so far in out, so the caller must not use out
      // after false.
      if (!source_(piece.sourceOffset + within, to, n)) return false;
    } else {
      std::memcpy(to, piece.held.data() + within, n);
    }
    to += n;
    offset += n;
    count -= n;
  }
  return true;
}

// An empty result means either an empty image or a failed read; the two are not told apart.
std::vector<uint8_t> Image::bytes() const {
  std::vector<uint8_t> out(static_cast<size_t>(size_));
  if (!out.empty() && !read(0, out.data(), out.size())) out.clear();
  return out;
}

uint64_t Image::sourceBytes() const {
  uint64_t n = 0;
  for (const Piece& p : pieces_)
    if (p.held.empty()) n += p.length;
  return n;
}

// ---- reading the file

std::unique_ptr<Soundfont> Soundfont::read(ReadAt source, uint64_t size, std::string& error) {
  std::unique_ptr<Soundfont> font(new Soundfont);
  font->source_ = std::move(source);
  font->size_ = size;
  // A font is handed out only after parse accepted it. The other methods index the tables without
  // checks of their own and depend on that.
  if (!font->parse(error)) return nullptr;
  return font;
}

std::unique_ptr<Soundfont> Soundfont::open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  // The reader below captures this pointer, so the descriptor stays open as long as any copy of
  // the reader lives and is closed with the last one. The early return below closes it the same
  // way.
  auto file = std::shared_ptr<int>(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return nullptr;
  }
  auto readAt = [file](uint64_t offset, void* out, size_t count) {
    auto* to = static_cast<uint8_t*>(out);
    while (count > 0) {
      // pread takes its own offset and leaves the descriptor's position alone, so copies of the
      // reader sharing the descriptor do not disturb each other. It may return fewer bytes than
      // asked, hence the loop.
      const ssize_t n = pread(*file, to, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      // Zero is the end of the file. That counts as failure too, since a reader must deliver all
      // count bytes or report false.
      if (n <= 0) return false;
      to += n;
      offset += static_cast<uint64_t>(n);
      count -= static_cast<size_t>(n);
    }
    return true;
  };
  return read(readAt, static_cast<uint64_t>(st.st_size), error);
}

// Reading a soundfont in steps; each step is false with the reason in error_ when the file is
// damaged.
class Soundfont::Reader {
 public:
  Reader(Soundfont& font, std::string& error) : font_(font), error_(error) {}

  bool read() {
    return readHeader() && readInfo() && readSampleData() && readPresetTables() && checkIndices() && checkTargets();
  }

 private:
  bool fail(std::string why) {
    error_ = std::move(why);
    return false;
  }

  bool readHeader() {
    uint8_t head[12];
    if (font_.size_ < 12 || !font_.source_(0, head, 12)) return fail("too short for a soundfont");
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4) != 0) return fail("not a SoundFont file");
    if (le32(head + 4) != font_.size_ - 8) return fail("its RIFF size is not its file size (truncated?)");
    return true;
  }

  // The three lists come back to back: INFO, sdta, pdta. Each is read by its header's size.
  bool nextList(const char* type, uint64_t& bodyAt, uint64_t& bodySize) {
    uint8_t h[12];
    if (font_.size_ - pos_ < 12 || !font_.source_(pos_, h, 12)) return false;
    if (std::memcmp(h, "LIST", 4) != 0 || std::memcmp(h + 8, type, 4) != 0) return false;
    const uint32_t length = le32(h + 4);
    if (length < 4 || length > font_.size_ - pos_ - 8) return false;
    bodyAt = pos_ + 12;
    bodySize = length - 4;
    pos_ += 8 + uint64_t{length};
    return true;
  }

  // The INFO list, kept whole, its sub-chunks checked as the synthesizer checks them.
  bool readInfo() {
    uint64_t infoAt = 0, infoSize = 0;
    const uint64_t infoStart = pos_;
    if (!nextList("INFO", infoAt, infoSize)) return fail("no INFO list where it belongs");
    if (infoSize > kMaxInfoBytes) return fail("its INFO list is too large");
    std::vector<uint8_t>& info = font_.info_;
    info.resize(static_cast<size_t>(pos_ - infoStart));
    if (!font_.source_(infoStart, info.data(), info.size())) return fail("cannot read its INFO list");
    static const char* const kInfoIds[] = {"ifil", "isng", "INAM", "irom", "iver", "ICRD",
                                           "IENG", "IPRD", "ICOP", "ICMT", "ISFT"};
    for (size_t at = 12; at < info.size();) {
      if (info.size() - at < 8) return fail("a damaged INFO list");
      const uint8_t* c = info.data() + at;
      const uint32_t length = le32(c + 4);
      if (length > info.size() - at - 8) return fail("an INFO entry runs past its list");
      const bool known = std::any_of(std::begin(kInfoIds), std::end(kInfoIds),
                                     [&](const char* id) { return std::memcmp(c, id, 4) == 0; });
      if (!known) return fail("an unknown INFO entry");
      const bool version = std::memcmp(c, "ifil", 4) == 0, rom = std::memcmp(c, "iver", 4) == 0;
      if (version || rom) {
        if (length != 4) return fail("a version entry of the wrong size");
        if (version) {
          font_.versionMajor_ = le16(c + 8);
          font_.versionMinor_ = le16(c + 10);
        }
      } else if ((std::memcmp(c, "ICMT", 4) != 0 && length > 256) || length > 65536 || length % 2) {
        return fail("an INFO text of a bad size");
      }
      at += 8 + size_t{length};
    }
    if (font_.versionMajor_ != 0 && font_.versionMajor_ < 2) return fail("a SoundFont version before 2");
    if (font_.versionMajor_ > 3) return fail("a SoundFont version after 3");
    font_.cutsDown_ = font_.versionMajor_ != 3;
    return true;
  }

  // Where the 16-bit sample data lies, and the low bytes of 24-bit samples, read only where and as
  // the synthesizer reads them.
  bool readSampleData() {
    uint64_t sdtaAt = 0, sdtaSize = 0;
    if (!nextList("sdta", sdtaAt, sdtaSize)) return fail("no sample data list where it belongs");
    if (sdtaSize == 0) return true;
    uint8_t c[8];
    if (sdtaSize < 8 || !font_.source_(sdtaAt, c, 8) || std::memcmp(c, "smpl", 4) != 0) return fail("no sample chunk");
    const uint64_t length = le32(c + 4);
    if (length > sdtaSize - 8) return fail("its sample chunk runs past its list");
    font_.smplOffset_ = sdtaAt + 8;
    font_.smplBytes_ = length;
    const uint64_t rest = sdtaSize - 8 - length;
    if (font_.versionMajor_ >= 2 && font_.versionMinor_ >= 4 && rest > 8) {
      uint8_t s[8];
      if (!font_.source_(font_.smplOffset_ + length, s, 8)) return fail("cannot read its sample data list");
      const uint64_t half = length / 2 + (length / 2) % 2;
      if (std::memcmp(s, "sm24", 4) == 0 && le32(s + 4) <= rest - 8 && le32(s + 4) == half) {
        font_.sm24Offset_ = font_.smplOffset_ + length + 8;
        font_.sm24Bytes_ = half;
      }
    }
    return true;
  }

  // The nine tables of the pdta list, in their order, each a whole number of records.
  bool readPresetTables() {
    uint64_t pdtaAt = 0, pdtaSize = 0;
    if (!nextList("pdta", pdtaAt, pdtaSize)) return fail("no preset data list where it belongs");
    if (pdtaSize > kMaxTableBytes) return fail("its preset tables are too large");
    std::vector<uint8_t> pdta(static_cast<size_t>(pdtaSize));
    if (!pdta.empty() && !font_.source_(pdtaAt, pdta.data(), pdta.size())) return fail("cannot read its preset tables");
    struct Table {
      const char* id;
      size_t recordSize;
      std::vector<uint8_t>* into;
      bool mayBeEmpty;  // the generator and modulator tables may lack even their terminal record
    };
    Soundfont& f = font_;
    const Table tables[] = {{"phdr", kPhdrSize, &f.phdr_, false}, {"pbag", kBagSize, &f.pbag_, false},
                            {"pmod", kModSize, &f.pmod_, true},   {"pgen", kGenSize, &f.pgen_, true},
                            {"inst", kInstSize, &f.inst_, false}, {"ibag", kBagSize, &f.ibag_, false},
                            {"imod", kModSize, &f.imod_, true},   {"igen", kGenSize, &f.igen_, true},
                            {"shdr", kShdrSize, &f.shdr_, false}};
    size_t at = 0;
    for (const Table& t : tables) {
      if (pdta.size() - at < 8 || std::memcmp(pdta.data() + at, t.id, 4) != 0)
        return fail(std::string("no '") + t.id + "' table where it belongs");
      const uint32_t length = le32(pdta.data() + at + 4);
      if (length > pdta.size() - at - 8 || length % t.recordSize || (length == 0 && !t.mayBeEmpty))
        return fail(std::string("its '") + t.id + "' table has a bad size");
      t.into->assign(pdta.begin() + ptrdiff_t(at + 8), pdta.begin() + ptrdiff_t(at + 8 + length));
      at += 8 + size_t{length};
    }
    return true;
  }

  bool checkIndices() {
    const Soundfont& f = font_;
    if (records(f.phdr_, kPhdrSize) < 2) return fail("no presets");
    if (!indicesInOrder(f.phdr_, kPhdrSize, phdr::kFirstBag, records(f.pbag_, kBagSize), false))
      return fail("damaged preset zone indices");
    if (!indicesInOrder(f.pbag_, kBagSize, bag::kFirstGen, records(f.pgen_, kGenSize), true) ||
        !indicesInOrder(f.pbag_, kBagSize, bag::kFirstMod, records(f.pmod_, kModSize), true))
      return fail("damaged preset generator indices");
    if (!indicesInOrder(f.inst_, kInstSize, inst::kFirstBag, records(f.ibag_, kBagSize), false))
      return fail("damaged instrument zone indices");
    if (!indicesInOrder(f.ibag_, kBagSize, bag::kFirstGen, records(f.igen_, kGenSize), true) ||
        !indicesInOrder(f.ibag_, kBagSize, bag::kFirstMod, records(f.imod_, kModSize), true))
      return fail("damaged instrument generator indices");
    return true;
  }

  // Every zone's instrument and sample is there; compressed samples are not cut down.
  bool checkTargets() {
    Soundfont& f = font_;
    const size_t instruments = records(f.inst_, kInstSize) - 1, samples = records(f.shdr_, kShdrSize) - 1;
    for (size_t b = 0; b + 1 < records(f.pbag_, kBagSize); ++b) {
      const ZoneRange z = zoneOf(f.pbag_, f.pgen_, b, kGenInstrument);
      if (z.hasTarget && z.target >= instruments) return fail("a preset zone names an instrument it does not have");
    }
    for (size_t b = 0; b + 1 < records(f.ibag_, kBagSize); ++b) {
      const ZoneRange z = zoneOf(f.ibag_, f.igen_, b, kGenSampleId);
      if (z.hasTarget && z.target >= samples) return fail("an instrument zone names a sample it does not have");
    }
    for (size_t s = 0; s < samples; ++s)
      if (field16(f.shdr_, kShdrSize, s, shdr::kType) & kSampleCompressed) f.cutsDown_ = false;
    return true;
  }

  Soundfont& font_;
  std::string& error_;
  uint64_t pos_ = 12;  // where the next list starts
};

bool Soundfont::parse(std::string& error) { return Reader(*this, error).read(); }

bool Soundfont::has(MidiPreset preset) const {
  for (size_t i = 0; i + 1 < records(phdr_, kPhdrSize); ++i)
    if (field16(phdr_, kPhdrSize, i, phdr::kProgram) == preset.program &&
        field16(phdr_, kPhdrSize, i, phdr::kBank) == preset.bank)
      return true;
  return false;
}

// Tries the wanted preset, then a nearer and a last substitute. Bank 8 program 24 falls back to
// bank 0 program 24, then to bank 0 program 0; a drum preset falls back only to program 0 of the
// drum bank. Nothing is returned when none of them is there.
std::optional<MidiPreset> Soundfont::select(MidiPreset wanted) const {
  const bool drums = wanted.bank == kMidiDrumBank;
  const MidiPreset tries[] = {wanted, drums ? MidiPreset{kMidiDrumBank, 0} : MidiPreset{0, wanted.program},
                              drums ? MidiPreset{kMidiDrumBank, 0} : MidiPreset{0, 0}};
  for (const MidiPreset& t : tries)
    if (has(t)) return t;
  return std::nullopt;
}

std::vector<Use> Soundfont::uses(const MidiFileInfo& song) const {
  // Keyed by the preset really chosen, so several wanted presets that fall back to the same one
  // share an entry. The map's order also gives the result sorted by preset, as the binary search
  // in cutDown needs.
  std::map<MidiPreset, Use> found;
  for (const MidiChannelUse& channel : song.channels) {
    for (const MidiPreset& wanted : channel.presets) {
      const std::optional<MidiPreset> chosen = select(wanted);
      if (!chosen) continue;
      Use& use = found[*chosen];
      use.preset = *chosen;
      if (song.systemExclusive) use.everyNote = true;
      // The notes are known for the channel, not for each of its presets, so every preset of a
      // channel gets all of the channel's notes. That may keep too much but not too little.
      use.notes.insert(use.notes.end(), channel.notes.begin(), channel.notes.end());
    }
  }
  std::vector<Use> out;
  for (auto& [preset, use] : found) {
    std::sort(use.notes.begin(), use.notes.end());
    use.notes.erase(std::unique(use.notes.begin(), use.notes.end()), use.notes.end());
    // With everyNote set an empty list means all notes, not none, so everyNote has to be looked at
    // first.
    if (use.everyNote) use.notes.clear();
    out.push_back(std::move(use));
  }
  return out;
}

std::shared_ptr<const Image> Soundfont::whole() const {
  auto image = std::make_shared<Image>();
  image->source_ = source_;
  // The image is one piece that stands for the whole file, so making it reads and copies nothing.
  image->addSource(0, size_);
  return image;
}

// ---- writing a cut-down image

// Making a cut-down image in steps: the presets in use with the zones their notes reach, the
// instruments those lead to with their zones, the samples those play and where their data goes,
// then the preset tables and the file around them.
class Soundfont::Cutter {
 public:
  explicit Cutter(const Soundfont& font)
      : f_(font),
        presets_(records(font.phdr_, kPhdrSize) - 1),
        instruments_(records(font.inst_, kInstSize) - 1),
        samples_(records(font.shdr_, kShdrSize) - 1),
        instrumentReach_(instruments_),
        instrumentUsed_(instruments_, false),
        instrumentIndex_(instruments_, -1),
        sampleUsed_(samples_, false),
        sampleIndex_(samples_, -1) {}

  std::shared_ptr<const Image> cut(const std::vector<Use>& uses) {
    keepPresets(uses);
    keepInstruments();
    keepSamples();
    return image(presetTables());
  }

 private:
  // A record kept, with the zones (bags) of it that are kept.
  struct Kept {
    size_t record;
    std::vector<uint32_t> bags;
  };
  // A stretch of sample data words the synthesizer reads, and where it goes in the image.
  struct Stretch {
    uint64_t first, last;  // words, inclusive
    uint64_t at = 0;       // first word's place in the image's sample data
  };

  // Every record of a preset in use, in file order, with the zones its notes reach; what reaches
  // each instrument.
  void keepPresets(const std::vector<Use>& uses) {
    for (size_t i = 0; i < presets_; ++i) {
      const MidiPreset preset{field16(f_.phdr_, kPhdrSize, i, phdr::kBank),
                              field16(f_.phdr_, kPhdrSize, i, phdr::kProgram)};
      auto use = std::lower_bound(uses.begin(), uses.end(), preset,
                                  [](const Use& u, MidiPreset p) { return u.preset < p; });
      if (use == uses.end() || use->preset != preset) continue;
      Kept kept{i, {}};
      const uint32_t first = field16(f_.phdr_, kPhdrSize, i, phdr::kFirstBag);
      const uint32_t end = field16(f_.phdr_, kPhdrSize, i + 1, phdr::kFirstBag);
      for (uint32_t b = first; b < end; ++b) {
        const ZoneRange z = zoneOf(f_.pbag_, f_.pgen_, b, kGenInstrument);
        if (z.hasTarget) {
          Reach& reach = instrumentReach_[z.target];
          const size_t before = reach.notes.size();
          reach.add(use->notes, use->everyNote, z);
          if (!use->everyNote && reach.notes.size() == before) continue;  // no note of the song reaches it
          instrumentUsed_[z.target] = true;
        }
        kept.bags.push_back(b);
      }
      keptPresets_.push_back(std::move(kept));
    }
  }

  // Whether the synthesizer plays sample s from the sample data (not from ROM, inside the data).
  bool usable(size_t s) const {
    const uint32_t start = field32(f_.shdr_, kShdrSize, s, shdr::kStart);
    const uint32_t end = field32(f_.shdr_, kShdrSize, s, shdr::kEnd);
    const uint64_t words = f_.smplBytes_ / 2;
    return !(field16(f_.shdr_, kShdrSize, s, shdr::kType) & kSampleRom) && end > 0 && uint64_t{end} - 1 <= words &&
           uint64_t{start} + 1 < end;
  }

  // The instruments the kept preset zones lead to, with the zones their notes reach.
  void keepInstruments() {
    for (size_t i = 0; i < instruments_; ++i) {
      if (!instrumentUsed_[i]) continue;
      Reach& reach = instrumentReach_[i];
      std::sort(reach.notes.begin(), reach.notes.end());
      reach.notes.erase(std::unique(reach.notes.begin(), reach.notes.end()), reach.notes.end());
      Kept kept{i, {}};
      const uint32_t first = field16(f_.inst_, kInstSize, i, inst::kFirstBag);
      const uint32_t end = field16(f_.inst_, kInstSize, i + 1, inst::kFirstBag);
      for (uint32_t b = first; b < end; ++b) {
        const ZoneRange z = zoneOf(f_.ibag_, f_.igen_, b, kGenSampleId);
        if (z.hasTarget) {
          if (!usable(z.target) || !reach.reaches(z)) continue;
          sampleUsed_[z.target] = true;
        }
        kept.bags.push_back(b);
      }
      instrumentIndex_[i] = static_cast<int32_t>(keptInstruments_.size());
      keptInstruments_.push_back(std::move(kept));
    }
  }

  // The samples those zones play, and the stretches of sample data the synthesizer reads for them
  // (each sample with the words that follow it), merged where they meet and laid out in file order.
  void keepSamples() {
    const uint64_t words = f_.smplBytes_ / 2;
    std::vector<Stretch> stretches;
    for (size_t s = 0; s < samples_; ++s) {
      if (!sampleUsed_[s]) continue;
      sampleIndex_[s] = static_cast<int32_t>(keptSamples_.size());
      keptSamples_.push_back(s);
      const uint64_t start = field32(f_.shdr_, kShdrSize, s, shdr::kStart);
      const uint64_t end = field32(f_.shdr_, kShdrSize, s, shdr::kEnd);
      stretches.push_back({start, std::min(end - 1 + kSamplePadWords, words - 1)});
    }
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) { return a.first < b.first; });
    for (const Stretch& s : stretches) {
      if (!merged_.empty() && s.first <= merged_.back().last + 1) {
        cutWords_ += std::max(merged_.back().last, s.last) - merged_.back().last;
        merged_.back().last = std::max(merged_.back().last, s.last);
      } else {
        merged_.push_back({s.first, s.last, cutWords_});
        cutWords_ += s.last - s.first + 1;
      }
    }
  }

  // Where a sample starting at word `start` of the file lies in the image's sample data.
  uint32_t placed(uint64_t start) const {
    const auto it = std::upper_bound(merged_.begin(), merged_.end(), start,
                                     [](uint64_t w, const Stretch& s) { return w < s.first; });
    return static_cast<uint32_t>(std::prev(it)->at + (start - std::prev(it)->first));
  }

  // The kept zones of one header's bags, their generators and modulators copied byte for byte but
  // for the instrument or sample the zone ends with, which is renumbered.
  struct ZoneTables {
    std::vector<uint8_t> bags, gens, mods;

    void copy(const std::vector<uint8_t>& bags_, const std::vector<uint8_t>& gens_, const std::vector<uint8_t>& mods_,
              const std::vector<uint32_t>& keptBags, uint16_t targetGen, const std::vector<int32_t>& targetIndex) {
      for (uint32_t b : keptBags) {
        put16(bags, static_cast<uint32_t>(gens.size() / kGenSize));
        put16(bags, static_cast<uint32_t>(mods.size() / kModSize));
        const size_t genFrom = gens.size();
        copyRecords(gens, gens_, kGenSize, field16(bags_, kBagSize, b, bag::kFirstGen),
                    field16(bags_, kBagSize, b + 1, bag::kFirstGen));
        for (size_t g = genFrom; g < gens.size(); g += kGenSize) {
          if (le16(&gens[g + gen::kOperator]) != targetGen) continue;
          set16(&gens[g + gen::kAmount], static_cast<uint32_t>(targetIndex[le16(&gens[g + gen::kAmount])]));
          break;  // the first ends the zone; any after it are not read
        }
        copyRecords(mods, mods_, kModSize, field16(bags_, kBagSize, b, bag::kFirstMod),
                    field16(bags_, kBagSize, b + 1, bag::kFirstMod));
      }
    }
    // The terminal bag, generator and modulator.
    void end() {
      put16(bags, static_cast<uint32_t>(gens.size() / kGenSize));
      put16(bags, static_cast<uint32_t>(mods.size() / kModSize));
      gens.insert(gens.end(), kGenSize, 0);
      mods.insert(mods.end(), kModSize, 0);
    }
  };

  // Headers of the kept records, each pointing at its first kept zone, and the terminal header.
  static std::vector<uint8_t> headers(const std::vector<uint8_t>& from, size_t size, size_t firstBag,
                                      const std::vector<Kept>& kept, const std::vector<uint8_t>& bags_,
                                      const std::vector<uint8_t>& gens_, const std::vector<uint8_t>& mods_,
                                      uint16_t targetGen, const std::vector<int32_t>& targetIndex, ZoneTables& zones) {
    std::vector<uint8_t> out;
    for (const Kept& k : kept) {
      const size_t at = out.size();
      copyRecords(out, from, size, k.record, k.record + 1);
      set16(&out[at + firstBag], static_cast<uint32_t>(zones.bags.size() / kBagSize));
      zones.copy(bags_, gens_, mods_, k.bags, targetGen, targetIndex);
    }
    const size_t last = records(from, size) - 1;
    copyRecords(out, from, size, last, last + 1);
    set16(&out[out.size() - size + firstBag], static_cast<uint32_t>(zones.bags.size() / kBagSize));
    zones.end();
    return out;
  }

  // The kept sample headers: positions move with the sample; loop points keep their distance from
  // its start, even where they lie outside it, as the synthesizer measures them; links are
  // renumbered.
  std::vector<uint8_t> sampleHeaders() const {
    std::vector<uint8_t> out;
    for (size_t s : keptSamples_) {
      const size_t at = out.size();
      copyRecords(out, f_.shdr_, kShdrSize, s, s + 1);
      uint8_t* r = &out[at];
      const uint32_t start = le32(r + shdr::kStart), moved = placed(start);
      for (size_t field : {shdr::kStart, shdr::kEnd, shdr::kLoopStart, shdr::kLoopEnd})
        set32(r + field, le32(r + field) - start + moved);
      const uint16_t link = le16(r + shdr::kLink);
      set16(r + shdr::kLink,
            link < samples_ && sampleIndex_[link] >= 0 ? static_cast<uint32_t>(sampleIndex_[link]) : 0);
    }
    copyRecords(out, f_.shdr_, kShdrSize, samples_, samples_ + 1);
    return out;
  }

  // The pdta list's body: the nine tables.
  std::vector<uint8_t> presetTables() const {
    ZoneTables presetZones, instrumentZones;
    const std::vector<uint8_t> phdrs = headers(f_.phdr_, kPhdrSize, phdr::kFirstBag, keptPresets_, f_.pbag_, f_.pgen_,
                                               f_.pmod_, kGenInstrument, instrumentIndex_, presetZones);
    const std::vector<uint8_t> insts = headers(f_.inst_, kInstSize, inst::kFirstBag, keptInstruments_, f_.ibag_,
                                               f_.igen_, f_.imod_, kGenSampleId, sampleIndex_, instrumentZones);
    std::vector<uint8_t> pdta{'p', 'd', 't', 'a'};
    putChunk(pdta, "phdr", phdrs);
    putChunk(pdta, "pbag", presetZones.bags);
    putChunk(pdta, "pmod", presetZones.mods);
    putChunk(pdta, "pgen", presetZones.gens);
    putChunk(pdta, "inst", insts);
    putChunk(pdta, "ibag", instrumentZones.bags);
    putChunk(pdta, "imod", instrumentZones.mods);
    putChunk(pdta, "igen", instrumentZones.gens);
    putChunk(pdta, "shdr", sampleHeaders());
    return pdta;
  }

  // The file: RIFF header, the INFO list as it was, the sample data list (the kept stretches read
  // from the source), the preset tables.
  std::shared_ptr<const Image> image(const std::vector<uint8_t>& pdta) const {
    const uint64_t smplBytes = cutWords_ * 2;
    const bool with24 = f_.sm24Bytes_ > 0 && cutWords_ > 0;
    const uint64_t sm24Bytes = cutWords_ + cutWords_ % 2;
    const uint64_t sdtaBytes = 4 + (cutWords_ > 0 ? 8 + smplBytes : 0) + (with24 ? 8 + sm24Bytes : 0);
    const uint64_t total = 12 + f_.info_.size() + 8 + sdtaBytes + 8 + pdta.size();

    auto image = std::make_shared<Image>();
    image->source_ = f_.source_;
    std::vector<uint8_t> head;
    putId(head, "RIFF");
    put32(head, static_cast<uint32_t>(total - 8));
    putId(head, "sfbk");
    head.insert(head.end(), f_.info_.begin(), f_.info_.end());
    putId(head, "LIST");
    put32(head, static_cast<uint32_t>(sdtaBytes));
    putId(head, "sdta");
    if (cutWords_ > 0) {
      putId(head, "smpl");
      put32(head, static_cast<uint32_t>(smplBytes));
    }
    image->add(std::move(head));
    for (const Stretch& s : merged_) image->addSource(f_.smplOffset_ + s.first * 2, (s.last - s.first + 1) * 2);
    if (with24) {
      std::vector<uint8_t> h;
      putId(h, "sm24");
      put32(h, static_cast<uint32_t>(sm24Bytes));
      image->add(std::move(h));
      for (const Stretch& s : merged_) image->addSource(f_.sm24Offset_ + s.first, s.last - s.first + 1);
      if (cutWords_ % 2) image->add({0});
    }
    std::vector<uint8_t> tail;
    putId(tail, "LIST");
    put32(tail, static_cast<uint32_t>(pdta.size()));
    tail.insert(tail.end(), pdta.begin(), pdta.end());
    image->add(std::move(tail));
    return image;
  }

  const Soundfont& f_;
  const size_t presets_, instruments_, samples_;
  std::vector<Kept> keptPresets_, keptInstruments_;
  std::vector<Reach> instrumentReach_;
  std::vector<bool> instrumentUsed_;
  std::vector<int32_t> instrumentIndex_;  // in the image, or -1
  std::vector<bool> sampleUsed_;
  std::vector<int32_t> sampleIndex_;  // in the image, or -1
  std::vector<size_t> keptSamples_;
  std::vector<Stretch> merged_;
  uint64_t cutWords_ = 0;
};

std::shared_ptr<const Image> Soundfont::cutDown(const std::vector<Use>& uses) const { return Cutter(*this).cut(uses); }

}  // namespace platform::soundfont
