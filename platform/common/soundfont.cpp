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

// Bytes per record as stored in the file. The tables stay raw byte vectors and records are found
// by multiplying with these sizes, so no struct padding can get in the way.
constexpr size_t kPhdrSize = 38, kBagSize = 4, kModSize = 10, kGenSize = 4, kInstSize = 22, kShdrSize = 46;
constexpr uint16_t kGenKeyRange = 43, kGenVelRange = 44, kGenInstrument = 41, kGenSampleId = 53;
constexpr uint16_t kSampleRom = 0x8000, kSampleCompressed = 0x10;
// The synthesizer reads this many sample words after a sample's end along with it.
constexpr uint64_t kSamplePadWords = 46;
// Far beyond any real soundfont's preset tables (FluidR3's are 200 KB).
constexpr uint64_t kMaxTableBytes = 64u << 20;
// Checked before info_ is resized, so a damaged length cannot ask for a huge allocation.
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
  // How far the zone has got: 0 nothing read yet, 1 a key range read, 2 ranges no longer accepted.
  // Key range then velocity range counts both; velocity range first goes straight to 2, so a key
  // range after it is ignored.
  int level = 0;
  for (uint32_t g = from; g < to; ++g) {
    const uint8_t* p = gens.data() + size_t{g} * kGenSize;
    const uint16_t id = le16(p);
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
      // Any other generator closes the place for ranges, even when it comes first in the zone.
      level = 2;
    }
  }
  return z;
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

bool Soundfont::parse(std::string& error) {
  auto fail = [&](const char* why) {
    error = why;
    return false;
  };
  uint8_t head[12];
  if (size_ < 12 || !source_(0, head, 12)) return fail("too short for a soundfont");
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4) != 0) return fail("not a SoundFont file");
  // A RIFF size leaves out the eight bytes of the id and the size itself: a file of 1000 bytes
  // must say 992.
  if (le32(head + 4) != size_ - 8) return fail("its RIFF size is not its file size (truncated?)");

  // The three lists, back to back: INFO, sdta, pdta. Each is read by its header's size.
  uint64_t pos = 12;
  // Checks the list header at pos, reports the body behind the list type and moves pos to the next
  // list. A length of 100 at pos 12 gives a body of 96 bytes at 24 and the next list at 120. pos
  // moves only on success and never passes size_, so size_ - pos cannot wrap.
  auto list = [&](const char* type, uint64_t& bodyAt, uint64_t& bodySize) {
    uint8_t h[12];
    if (size_ - pos < 12 || !source_(pos, h, 12)) return false;
    if (std::memcmp(h, "LIST", 4) != 0 || std::memcmp(h + 8, type, 4) != 0) return false;
    const uint32_t length = le32(h + 4);
    // The length counts the four bytes of the list type, so anything smaller would make bodySize
    // wrap.
    if (length < 4 || length > size_ - pos - 8) return false;
    bodyAt = pos + 12;
    bodySize = length - 4;
    pos += 8 + uint64_t{length};
    return true;
  };

  uint64_t infoAt = 0, infoSize = 0;
  const uint64_t infoStart = pos;
  if (!list("INFO", infoAt, infoSize)) return fail("no INFO list where it belongs");
  if (infoSize > kMaxInfoBytes) return fail("its INFO list is too large");
  // Holds the whole list with its 12 header bytes, not just the body, so cutDown can copy it into
  // an image unchanged.
  info_.resize(static_cast<size_t>(pos - infoStart));
  if (!source_(infoStart, info_.data(), info_.size())) return fail("cannot read its INFO list");
  // The INFO sub-chunks, checked as the synthesizer checks them.
  static const char* const kInfoIds[] = {"ifil", "isng", "INAM", "irom", "iver", "ICRD",
                                         "IENG", "IPRD", "ICOP", "ICMT", "ISFT"};
  // Starts behind the list's own header: its id, its length and its type.
  for (size_t at = 12; at < info_.size();) {
    if (info_.size() - at < 8) return fail("a damaged INFO list");
    const uint8_t* c = info_.data() + at;
    const uint32_t length = le32(c + 4);
    if (length > info_.size() - at - 8) return fail("an INFO entry runs past its list");
    const bool known = std::any_of(std::begin(kInfoIds), std::end(kInfoIds),
                                   [&](const char* id) { return std::memcmp(c, id, 4) == 0; });
    if (!known) return fail("an unknown INFO entry");
    const bool version = std::memcmp(c, "ifil", 4) == 0, rom = std::memcmp(c, "iver", 4) == 0;
    // Both kinds of version entry must be four bytes long, but only the numbers from ifil are
    // kept.
    if (version || rom) {
      if (length != 4) return fail("a version entry of the wrong size");
      if (version) {
        versionMajor_ = le16(c + 8);
        versionMinor_ = le16(c + 10);
      }
    } else if ((std::memcmp(c, "ICMT", 4) != 0 && length > 256) || length > 65536 || length % 2) {
      // The comment text may have up to 65536 bytes and the others up to 256, and an odd length is
      // refused for each of them.
      return fail("an INFO text of a bad size");
    }
    // No padding has to be skipped, because each length accepted above is even.
    at += 8 + size_t{length};
  }
  if (versionMajor_ != 0 && versionMajor_ < 2) return fail("a SoundFont version before 2");
  if (versionMajor_ > 3) return fail("a SoundFont version after 3");
  // Cleared again at the end of parse if a sample is compressed. cutDown does not test it.
  cutsDown_ = versionMajor_ != 3;

  uint64_t sdtaAt = 0, sdtaSize = 0;
  if (!list("sdta", sdtaAt, sdtaSize)) return fail("no sample data list where it belongs");
  if (sdtaSize > 0) {
    uint8_t c[8];
    if (sdtaSize < 8 || !source_(sdtaAt, c, 8) || std::memcmp(c, "smpl", 4) != 0) return fail("no sample chunk");
    const uint64_t length = le32(c + 4);
    if (length > sdtaSize - 8) return fail("its sample chunk runs past its list");
    smplOffset_ = sdtaAt + 8;
    smplBytes_ = length;
    // The low bytes of 24-bit samples, read only where and as the synthesizer reads them.
    const uint64_t rest = sdtaSize - 8 - length;
    if (versionMajor_ >= 2 && versionMinor_ >= 4 && rest > 8) {
      uint8_t s[8];
      if (!source_(smplOffset_ + length, s, 8)) return fail("cannot read its sample data list");
      // One byte for each 16-bit word, rounded up to an even count: 10 bytes of sample data are 5
      // words and need 6 bytes here. A chunk of another size is passed over without an error,
      // leaving the font with its 16-bit data.
      const uint64_t half = length / 2 + (length / 2) % 2;
      if (std::memcmp(s, "sm24", 4) == 0 && le32(s + 4) <= rest - 8 && le32(s + 4) == half) {
        sm24Offset_ = smplOffset_ + length + 8;
        sm24Bytes_ = half;
      }
    }
  }

  uint64_t pdtaAt = 0, pdtaSize = 0;
  if (!list("pdta", pdtaAt, pdtaSize)) return fail("no preset data list where it belongs");
  if (pdtaSize > kMaxTableBytes) return fail("its preset tables are too large");
  std::vector<uint8_t> pdta(static_cast<size_t>(pdtaSize));
  if (!pdta.empty() && !source_(pdtaAt, pdta.data(), pdta.size())) return fail("cannot read its preset tables");
  struct Table {
    const char* id;
    size_t recordSize;
    std::vector<uint8_t>* into;
  };
  // The order matters: each table must directly follow the one before it, and one out of place
  // fails the whole file.
  const Table tables[] = {{"phdr", kPhdrSize, &phdr_}, {"pbag", kBagSize, &pbag_},  {"pmod", kModSize, &pmod_},
                          {"pgen", kGenSize, &pgen_},  {"inst", kInstSize, &inst_}, {"ibag", kBagSize, &ibag_},
                          {"imod", kModSize, &imod_},  {"igen", kGenSize, &igen_},  {"shdr", kShdrSize, &shdr_}};
  size_t at = 0;
  for (const Table& t : tables) {
    if (pdta.size() - at < 8 || std::memcmp(pdta.data() + at, t.id, 4) != 0) {
      error = std::string("no '") + t.id + "' table where it belongs";
      return false;
    }
    const uint32_t length = le32(pdta.data() + at + 4);
    // The generator and modulator tables may lack even their terminal record.
    const bool mayBeEmpty = t.into == &pmod_ || t.into == &pgen_ || t.into == &imod_ || t.into == &igen_;
    // The test for eight remaining bytes above keeps the subtraction from wrapping. An empty table
    // is refused unless it is one of the four that may lack a terminal record.
    if (length > pdta.size() - at - 8 || length % t.recordSize || (length == 0 && !mayBeEmpty)) {
      error = std::string("its '") + t.id + "' table has a bad size";
      return false;
    }
    t.into->assign(pdta.begin() + ptrdiff_t(at + 8), pdta.begin() + ptrdiff_t(at + 8 + length));
    at += 8 + size_t{length};
  }

  // Header records point at their first bag, bags at their first generator and modulator: in
  // order, from the first record, with the terminal record ending the last.
  auto indices = [&](const std::vector<uint8_t>& headers, size_t recordSize, size_t field, size_t targets,
                     bool terminalOptional) {
    // The tables checked here are later walked from one record's index to the next one's without
    // bounds tests, so this check is what keeps those walks inside their targets.
    const size_t n = headers.size() / recordSize;
    uint32_t previous = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t index = le16(headers.data() + i * recordSize + field);
      if ((i == 0 && index != 0) || index < previous) return false;
      previous = index;
    }
    // The last header must name the target's terminal record, so with 5 bags the preset indices 0,
    // 2, 4 pass and 0, 2, 3 do not. Where the terminal may be absent, an index one past the last
    // record is accepted as well.
    return previous + 1 == targets || (terminalOptional && previous == targets);
  };
  // One real preset and the terminal record are the least that will do.
  if (records(phdr_, kPhdrSize) < 2) return fail("no presets");
  if (!indices(phdr_, kPhdrSize, 24, records(pbag_, kBagSize), false)) return fail("damaged preset zone indices");
  if (!indices(pbag_, kBagSize, 0, records(pgen_, kGenSize), true) ||
      !indices(pbag_, kBagSize, 2, records(pmod_, kModSize), true))
    return fail("damaged preset generator indices");
  if (!indices(inst_, kInstSize, 20, records(ibag_, kBagSize), false)) return fail("damaged instrument zone indices");
  if (!indices(ibag_, kBagSize, 0, records(igen_, kGenSize), true) ||
      !indices(ibag_, kBagSize, 2, records(imod_, kModSize), true))
    return fail("damaged instrument generator indices");

  // Every zone's instrument and sample is there.
  const size_t instruments = records(inst_, kInstSize) - 1, samples = records(shdr_, kShdrSize) - 1;
  // The last bag is the terminal one: it only marks where the zone before it ends and is no zone
  // itself.
  for (size_t b = 0; b + 1 < records(pbag_, kBagSize); ++b) {
    const ZoneRange z = readZone(pgen_, le16(&pbag_[b * kBagSize]), le16(&pbag_[(b + 1) * kBagSize]), kGenInstrument);
    if (z.hasTarget && z.target >= instruments) return fail("a preset zone names an instrument it does not have");
  }
  for (size_t b = 0; b + 1 < records(ibag_, kBagSize); ++b) {
    const ZoneRange z = readZone(igen_, le16(&ibag_[b * kBagSize]), le16(&ibag_[(b + 1) * kBagSize]), kGenSampleId);
    if (z.hasTarget && z.target >= samples) return fail("an instrument zone names a sample it does not have");
  }
  // One compressed sample anywhere is enough, even if no song would use it.
  for (size_t s = 0; s < samples; ++s)
    if (le16(&shdr_[s * kShdrSize + 44]) & kSampleCompressed) cutsDown_ = false;
  return true;
}

bool Soundfont::has(MidiPreset preset) const {
  for (size_t i = 0; i + 1 < records(phdr_, kPhdrSize); ++i) {
    const uint8_t* r = &phdr_[i * kPhdrSize];
    if (le16(r + 20) == preset.program && le16(r + 22) == preset.bank) return true;
  }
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

std::shared_ptr<const Image> Soundfont::cutDown(const std::vector<Use>& uses) const {
  // Works downwards, from presets to instruments to samples, and then writes the tables. Each pass
  // must be finished before the next starts: an instrument's zones can be judged only when all the
  // preset zones leading to it have added their notes. uses must be sorted by preset, as
  // Soundfont::uses returns them.
  const size_t presets = records(phdr_, kPhdrSize) - 1;
  const size_t instruments = records(inst_, kInstSize) - 1;
  const size_t samples = records(shdr_, kShdrSize) - 1;
  // Field 0 of a bag is its first generator and field 2 its first modulator; the same fields of
  // the next bag mark the end.
  auto bag = [](const std::vector<uint8_t>& bags, size_t b, size_t field) { return le16(&bags[b * kBagSize + field]); };

  // Presets: every record of a preset in use, in file order, with the zones its notes reach.
  struct Kept {
    size_t record;
    std::vector<uint32_t> bags;
  };
  std::vector<Kept> keptPresets;
  std::vector<Reach> instrumentReach(instruments);
  std::vector<bool> instrumentUsed(instruments, false);
  for (size_t i = 0; i < presets; ++i) {
    const uint8_t* r = &phdr_[i * kPhdrSize];
    const MidiPreset preset{le16(r + 22), le16(r + 20)};
    auto use = std::lower_bound(uses.begin(), uses.end(), preset,
                                [](const Use& u, MidiPreset p) { return u.preset < p; });
    if (use == uses.end() || use->preset != preset) continue;
    Kept kept{i, {}};
    // The end is the next record's first bag. For the last preset that next record is the terminal
    // one, so reading past r is within the table.
    for (uint32_t b = le16(r + 24); b < le16(r + kPhdrSize + 24); ++b) {
      const ZoneRange z = readZone(pgen_, bag(pbag_, b, 0), bag(pbag_, b + 1, 0), kGenInstrument);
      if (z.hasTarget) {
        Reach& reach = instrumentReach[z.target];
        // add only appends, so a list that has not grown shows that none of the notes falls in the
        // zone's range.
        const size_t before = reach.notes.size();
        const bool every = use->everyNote;
        reach.add(use->notes, every, z);
        if (!every && reach.notes.size() == before) continue;  // no note of the song reaches it
        instrumentUsed[z.target] = true;
      }
      // Zones without an instrument come straight here and are kept whatever the notes are.
      kept.bags.push_back(b);
    }
    // Kept even when no zone was reached, so the preset can still be found in the image.
    keptPresets.push_back(std::move(kept));
  }

  // Instruments: those kept preset zones lead to, with the zones their notes reach.
  auto usable = [&](size_t s) {
    const uint8_t* r = &shdr_[s * kShdrSize];
    const uint32_t start = le32(r + 20), end = le32(r + 24);
    const uint64_t words = smplBytes_ / 2;
    // start and end count words, with end exclusive, and at least two words are required. Samples
    // marked as ROM are left out. The 64-bit sums keep a start near the 32-bit limit from wrapping
    // to a small number.
    return !(le16(r + 44) & kSampleRom) && end > 0 && uint64_t{end} - 1 <= words && uint64_t{start} + 1 < end;
  };
  // -1 means not kept; otherwise the instrument's place in the image's table.
  std::vector<int32_t> instrumentIndex(instruments, -1);
  std::vector<std::pair<size_t, std::vector<uint32_t>>> keptInstruments;
  std::vector<bool> sampleUsed(samples, false);
  for (size_t i = 0; i < instruments; ++i) {
    if (!instrumentUsed[i]) continue;
    Reach& reach = instrumentReach[i];
    // Several preset zones can bring the same note to one instrument; duplicates would only
    // lengthen the searches below.
    std::sort(reach.notes.begin(), reach.notes.end());
    reach.notes.erase(std::unique(reach.notes.begin(), reach.notes.end()), reach.notes.end());
    std::vector<uint32_t> bags;
    const uint8_t* r = &inst_[i * kInstSize];
    for (uint32_t b = le16(r + 20); b < le16(r + kInstSize + 20); ++b) {
      const ZoneRange z = readZone(igen_, bag(ibag_, b, 0), bag(ibag_, b + 1, 0), kGenSampleId);
      if (z.hasTarget) {
        if (!usable(z.target) || !reach.reaches(z)) continue;
        sampleUsed[z.target] = true;
      }
      bags.push_back(b);
    }
    // Taken before the entry is appended, so the size is its position. An instrument left with no
    // zones is still kept, because kept preset zones name it and need a valid index.
    instrumentIndex[i] = static_cast<int32_t>(keptInstruments.size());
    keptInstruments.emplace_back(i, std::move(bags));
  }

  // Samples: the stretches of sample data the synthesizer reads for them (each sample with the
  // words that follow it), merged where they meet and laid out in file order.
  const uint64_t words = smplBytes_ / 2;
  struct Stretch {
    uint64_t first, last;  // words, inclusive
    uint64_t at = 0;       // first word's place in the image's sample data
  };
  std::vector<Stretch> stretches;
  std::vector<int32_t> sampleIndex(samples, -1);
  std::vector<size_t> keptSamples;
  for (size_t s = 0; s < samples; ++s) {
    if (!sampleUsed[s]) continue;
    sampleIndex[s] = static_cast<int32_t>(keptSamples.size());
    keptSamples.push_back(s);
    const uint8_t* r = &shdr_[s * kShdrSize];
    const uint64_t start = le32(r + 20), end = le32(r + 24);
    // Words 1000 up to but not including 2000 give the stretch 1000 to 2045, cut short at the last
    // word of the sample data. usable has made sure that start lies before that last limit, so the
    // stretch is never empty.
    stretches.push_back({start, std::min(end - 1 + kSamplePadWords, words - 1)});
  }
  // Merging looks only at the last merged stretch, which is enough only when the stretches come in
  // order of their first word.
  std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) { return a.first < b.first; });
  std::vector<Stretch> merged;
  uint64_t cutWords = 0;
  for (const Stretch& s : stretches) {
    // The + 1 joins stretches that merely touch: 100 to 200 and 201 to 300 become 100 to 300,
    // placed at 0. A following stretch from 500 to 549 is placed at 201, and cutWords ends at 251.
    if (!merged.empty() && s.first <= merged.back().last + 1) {
      // Counts only the growth, which is zero for a stretch lying inside the last one. This must
      // come before last is changed.
      cutWords += std::max(merged.back().last, s.last) - merged.back().last;
      merged.back().last = std::max(merged.back().last, s.last);
    } else {
      merged.push_back({s.first, s.last, cutWords});
      cutWords += s.last - s.first + 1;
    }
  }
  // Turns a word position in the file into its place in the cut data: with 500 to 549 placed at
  // 201, word 520 becomes 221. Only for starts of kept samples, which always lie in a merged
  // stretch, so there is one before it to step back to.
  auto placed = [&](uint64_t start) {
    const auto it = std::upper_bound(merged.begin(), merged.end(), start,
                                     [](uint64_t w, const Stretch& s) { return w < s.first; });
    return static_cast<uint32_t>(std::prev(it)->at + (start - std::prev(it)->first));
  };

  // The preset tables.
  auto chunk = [](std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
    // No padding byte is needed after a body, since all the record sizes are even.
    putId(out, id);
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  };
  auto copyZones = [&](const std::vector<uint8_t>& bags, const std::vector<uint8_t>& gens,
                       const std::vector<uint8_t>& mods, const std::vector<uint32_t>& keptBags, uint16_t targetGen,
                       const std::vector<int32_t>& targetIndex, std::vector<uint8_t>& outBags,
                       std::vector<uint8_t>& outGens, std::vector<uint8_t>& outMods) {
    for (uint32_t b : keptBags) {
      // Written before the zone's records are copied, so the present counts are the indices of its
      // first generator and modulator.
      put16(outBags, static_cast<uint32_t>(outGens.size() / kGenSize));
      put16(outBags, static_cast<uint32_t>(outMods.size() / kModSize));
      const size_t genFrom = outGens.size();
      outGens.insert(outGens.end(), gens.begin() + ptrdiff_t(size_t{bag(bags, b, 0)} * kGenSize),
                     gens.begin() + ptrdiff_t(size_t{bag(bags, b + 1, 0)} * kGenSize));
      for (size_t g = genFrom; g < outGens.size(); g += kGenSize) {
        if (le16(&outGens[g]) != targetGen) continue;
        // The stored number is an old table position and must be renumbered. It cannot be -1 here:
        // a zone is kept only after its instrument or sample was marked as used.
        set16(&outGens[g + 2], static_cast<uint32_t>(targetIndex[le16(&outGens[g + 2])]));
        break;  // the first ends the zone; any after it are not read
      }
      outMods.insert(outMods.end(), mods.begin() + ptrdiff_t(size_t{bag(bags, b, 2)} * kModSize),
                     mods.begin() + ptrdiff_t(size_t{bag(bags, b + 1, 2)} * kModSize));
    }
  };
  auto terminals = [](std::vector<uint8_t>& bags, std::vector<uint8_t>& gens, std::vector<uint8_t>& mods) {
    // The closing bag must point at the terminal records, so the counts are taken before those are
    // appended. This gives the form that parse's index check accepts.
    put16(bags, static_cast<uint32_t>(gens.size() / kGenSize));
    put16(bags, static_cast<uint32_t>(mods.size() / kModSize));
    gens.insert(gens.end(), kGenSize, 0);
    mods.insert(mods.end(), kModSize, 0);
  };

  std::vector<uint8_t> phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
  for (const Kept& k : keptPresets) {
    const size_t at = phdr.size();
    phdr.insert(phdr.end(), phdr_.begin() + ptrdiff_t(k.record * kPhdrSize),
                phdr_.begin() + ptrdiff_t((k.record + 1) * kPhdrSize));
    set16(&phdr[at + 24], static_cast<uint32_t>(pbag.size() / kBagSize));
    copyZones(pbag_, pgen_, pmod_, k.bags, kGenInstrument, instrumentIndex, pbag, pgen, pmod);
  }
  phdr.insert(phdr.end(), phdr_.end() - ptrdiff_t(kPhdrSize), phdr_.end());
  // Must run before terminals adds the closing bag: with 5 zones written, the index is 5 and the
  // table then grows to 6 bags.
  set16(&phdr[phdr.size() - kPhdrSize + 24], static_cast<uint32_t>(pbag.size() / kBagSize));
  terminals(pbag, pgen, pmod);

  // Goes through the instruments in the order in which instrumentIndex numbered them, so the
  // renumbered preset zones find the right ones.
  for (const auto& [record, bags] : keptInstruments) {
    const size_t at = inst.size();
    inst.insert(inst.end(), inst_.begin() + ptrdiff_t(record * kInstSize),
                inst_.begin() + ptrdiff_t((record + 1) * kInstSize));
    set16(&inst[at + 20], static_cast<uint32_t>(ibag.size() / kBagSize));
    copyZones(ibag_, igen_, imod_, bags, kGenSampleId, sampleIndex, ibag, igen, imod);
  }
  inst.insert(inst.end(), inst_.end() - ptrdiff_t(kInstSize), inst_.end());
  set16(&inst[inst.size() - kInstSize + 20], static_cast<uint32_t>(ibag.size() / kBagSize));
  terminals(ibag, igen, imod);

  for (size_t s : keptSamples) {
    const size_t at = shdr.size();
    shdr.insert(shdr.end(), shdr_.begin() + ptrdiff_t(s * kShdrSize), shdr_.begin() + ptrdiff_t((s + 1) * kShdrSize));
    // Stays valid through this pass because shdr does not grow again until the next sample.
    uint8_t* r = &shdr[at];
    // Positions move with the sample; loop points keep their distance from its start, even
    // where they lie outside it, as the synthesizer measures them.
    const uint32_t start = le32(r + 20), moved = placed(start);
    for (size_t field : {size_t{20}, size_t{24}, size_t{28}, size_t{32}})
      set32(r + field, le32(r + field) - start + moved);
    const uint16_t link = le16(r + 42);
    // A link is renumbered like any other sample reference; one to a sample that was dropped or
    // does not exist becomes 0.
    set16(r + 42, link < samples && sampleIndex[link] >= 0 ? static_cast<uint32_t>(sampleIndex[link]) : 0);
  }
  shdr.insert(shdr.end(), shdr_.end() - ptrdiff_t(kShdrSize), shdr_.end());

  std::vector<uint8_t> pdta;
  putId(pdta, "pdta");
  // The same order as the table list in parse, which accepts no other.
  chunk(pdta, "phdr", phdr);
  chunk(pdta, "pbag", pbag);
  chunk(pdta, "pmod", pmod);
  chunk(pdta, "pgen", pgen);
  chunk(pdta, "inst", inst);
  chunk(pdta, "ibag", ibag);
  chunk(pdta, "imod", imod);
  chunk(pdta, "igen", igen);
  chunk(pdta, "shdr", shdr);

  // The file: RIFF header, the INFO list as it was, the sample data list, the preset tables.
  const uint64_t smplBytes = cutWords * 2;
  const bool with24 = sm24Bytes_ > 0 && cutWords > 0;
  // One byte for each word and a padding byte when the count is odd, the same size that parse
  // expects: 251 words take 252 bytes.
  const uint64_t sm24Bytes = cutWords + cutWords % 2;
  // The four bytes are the list type. With 251 words and their low bytes this is 4 + 8 + 502 + 8 +
  // 252 = 774. The chunk headers are counted under the same conditions under which they are
  // written below.
  const uint64_t sdtaBytes = 4 + (cutWords > 0 ? 8 + smplBytes : 0) + (with24 ? 8 + sm24Bytes : 0);
  // info_ and pdta already contain their list types, and info_ its whole header, so eight bytes
  // are added for the sample data list and eight for the preset tables.
  const uint64_t total = 12 + info_.size() + 8 + sdtaBytes + 8 + pdta.size();

  auto image = std::make_shared<Image>();
  image->source_ = source_;
  std::vector<uint8_t> head;
  putId(head, "RIFF");
  put32(head, static_cast<uint32_t>(total - 8));
  putId(head, "sfbk");
  head.insert(head.end(), info_.begin(), info_.end());
  putId(head, "LIST");
  put32(head, static_cast<uint32_t>(sdtaBytes));
  putId(head, "sdta");
  if (cutWords > 0) {
    putId(head, "smpl");
    put32(head, static_cast<uint32_t>(smplBytes));
  }
  // The head has to end with the smpl header, because the stretches added next are that chunk's
  // body.
  image->add(std::move(head));
  for (const Stretch& s : merged) image->addSource(smplOffset_ + s.first * 2, (s.last - s.first + 1) * 2);
  if (with24) {
    std::vector<uint8_t> h;
    putId(h, "sm24");
    put32(h, static_cast<uint32_t>(sm24Bytes));
    image->add(std::move(h));
    // The same stretches in the same order as above, at one byte for each word instead of two, so
    // each low byte keeps the place of its sample word.
    for (const Stretch& s : merged) image->addSource(sm24Offset_ + s.first, s.last - s.first + 1);
    // The padding byte already counted in sm24Bytes; without it the preset list would start one
    // byte too early.
    if (cutWords % 2) image->add({0});
  }
  std::vector<uint8_t> tail;
  putId(tail, "LIST");
  put32(tail, static_cast<uint32_t>(pdta.size()));
  tail.insert(tail.end(), pdta.begin(), pdta.end());
  image->add(std::move(tail));
  return image;
}

}  // namespace platform::soundfont
