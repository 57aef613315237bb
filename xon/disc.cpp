#include "xon/disc.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/memory.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "fileio/read_regular.h"
#include "fileio/text_lines.h"
#include "fileio/write_all.h"
#include "xon/cue.h"

namespace xon {

namespace {

// libcdio reports every odd-looking table as a warning; only its errors are worth a line.
void logErrors(cdio_log_level_t level, const char message[]) {
  if (level >= CDIO_LOG_ERROR) std::fprintf(stderr, "libXon: %s\n", message);
}

bool regularFile(const std::string& path, uint64_t* size = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return true;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The BIN as the sheet's FILE line names it, from the sheet's own folder.
std::string binNamedBy(const std::string& cuePath, const std::string& file) {
  if (!file.empty() && file[0] == '/') return file;
  const size_t slash = cuePath.rfind('/');
  return slash == std::string::npos ? file : cuePath.substr(0, slash + 1) + file;
}

// The BIN libcdio opens for a sheet: the sheet's name with its extension (.cue, in any case) made
// .bin; empty for a name that does not end in .cue, which libcdio does not take for a sheet.
std::string binLibcdioReads(const std::string& cuePath) {
  char* bin = cdio_is_cuefile(cuePath.c_str());
  if (!bin) return {};
  std::string path = bin;
  cdio_free(bin);
  return path;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A CUE sheet read whole and what it states.
struct SheetFile {
  std::string text;
  CueSheet sheet;
};

// Null, told on stderr (a missing sheet quietly), when the sheet cannot be read or is refused.
std::optional<SheetFile> readSheetFile(const std::string& cuePath) {
  const fileio::ReadResult file = fileio::readRegularFile(cuePath.c_str(), kMaxCueSheetBytes + 1);
  if (!file.ok()) {
    if (file.status != fileio::ReadStatus::Missing)
      std::fprintf(stderr, "libXon: %s: %s\n", cuePath.c_str(), fileio::describe(file).c_str());
    return std::nullopt;
  }
  std::string text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  CueResult cue = readCueSheet(text);
  if (!cue.sheet) {
    std::fprintf(stderr, "libXon: %s: %s\n", cuePath.c_str(), cue.error.c_str());
    return std::nullopt;
  }
  return SheetFile{std::move(text), std::move(*cue.sheet)};
}

// A disc that cannot be played is named, with the reason, before the game falls back to MIDI.
bool cannotPlay(const std::string& cuePath, const std::string& why) {
  std::fprintf(stderr, "libXon: %s: %s; no CD music\n", cuePath.c_str(), why.c_str());
  return false;
}

}  // namespace

std::unique_ptr<Disc> Disc::open(const std::string& cuePath) {
  // libcdio's own handler ends the program on any error; ours only reports it.
  static const bool quiet = (cdio_log_set_handler(logErrors), true);
  (void)quiet;

  std::unique_ptr<Disc> disc(new Disc);
  if (cuePath.empty()) {
    disc->cdio_ = cdio_open(nullptr, DRIVER_DEVICE);
    if (!disc->cdio_ || !disc->readTrackList()) return nullptr;
    return disc;
  }
  const std::optional<SheetFile> sheet = readSheetFile(cuePath);
  if (!sheet) return nullptr;
  const std::string named = binNamedBy(cuePath, sheet->sheet.file);
  const std::optional<LibcdioSheet> given = disc->sheetLibcdioTakes(cuePath, sheet->text, named);
  if (!given || !disc->openImage(cuePath, *given, named, sheet->sheet)) return nullptr;
  return disc;
}

// libcdio does not read the BIN the sheet names but one it names after the sheet: the sheet is
// taken only when the two are the same file. A sheet with a byte-order mark, which libcdio cannot
// read, goes to it as a plain copy. Null, told on stderr, when libcdio would read another BIN.
std::optional<Disc::LibcdioSheet> Disc::sheetLibcdioTakes(const std::string& cuePath, std::string_view text,
                                                          const std::string& named) {
  std::string sheetForLibcdio = cuePath;
  if (text.starts_with(fileio::kByteOrderMark)) {
    sheetForLibcdio = plainCopy(cuePath, text.substr(fileio::kByteOrderMark.size()), named);
    if (sheetForLibcdio.empty()) {
      std::fprintf(stderr, "libXon: %s: no copy of the sheet without its byte-order mark could be made\n",
                   cuePath.c_str());
      return std::nullopt;
    }
  }
  const std::string read = binLibcdioReads(sheetForLibcdio);
  if (read.empty() || !sameFile(named, read)) {
    std::fprintf(stderr, "libXon: %s: the sheet's FILE must be %s\n", cuePath.c_str(),
                 read.empty() ? "a .bin named after the sheet" : baseName(read).c_str());
    return std::nullopt;
  }
  return LibcdioSheet{sheetForLibcdio, read};
}

// Opens the image through libcdio and checks that it is the sheet's FILE, whole sectors, with the
// tracks the sheet lists.
bool Disc::openImage(const std::string& cuePath, const LibcdioSheet& given, const std::string& named,
                     const CueSheet& sheet) {
  if (!regularFile(given.bin)) return cannotPlay(cuePath, "the disc image " + given.bin + " is not a regular file");
  cdio_ = cdio_open_cue(given.sheet.c_str());
  if (!cdio_) return cannotPlay(cuePath, "the disc image cannot be opened");
  const char* source = cdio_get_arg(cdio_, "source");
  if (!source || !sameFile(named, source)) return cannotPlay(cuePath, "the disc image is not the sheet's FILE");
  cue_ = cuePath;
  bin_ = source;
  uint64_t binSize = 0;
  if (!regularFile(bin_, &binSize)) return cannotPlay(cuePath, "the disc image " + bin_ + " is not a regular file");
  if (binSize == 0 || binSize % kSectorBytes != 0)
    return cannotPlay(cuePath, "the disc image " + bin_ + " is not whole sectors of 2352 bytes");
  if (!readTrackList() || !matches(sheet) || binBytes_ > binSize)
    return cannotPlay(cuePath, "the disc image does not hold the tracks the sheet lists");
  return true;
}

Disc::~Disc() {
  if (cdio_) cdio_destroy(cdio_);
  if (!plainCopyFolder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(plainCopyFolder_, ignored);
  }
}

std::string Disc::plainCopy(const std::string& cuePath, std::string_view text, const std::string& bin) {
  char folder[] = "/tmp/quorix-sheet-XXXXXX";
  if (!::mkdtemp(folder)) return {};
  plainCopyFolder_ = folder;
  const std::string name = baseName(cuePath);
  const std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : name;  // less ".cue"
  std::error_code ec;
  std::filesystem::create_symlink(std::filesystem::absolute(bin, ec), std::filesystem::path(folder) / (stem + ".bin"),
                                  ec);
  if (ec) return {};
  const std::string copy = std::string(folder) + "/" + name;
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  const bool written = fileio::writeAll(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return ::close(fd) == 0 && written ? copy : std::string();
}

bool Disc::readTrackList() {
  const track_t first = cdio_get_first_track_num(cdio_);
  const track_t count = cdio_get_num_tracks(cdio_);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return false;
  const lsn_t leadout = cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK);
  if (leadout == CDIO_INVALID_LSN || leadout <= 0) return false;
  for (int i = 0; i < count; ++i) {
    const track_t number = static_cast<track_t>(first + i);
    const lsn_t start = cdio_get_track_lsn(cdio_, number);
    const lsn_t end = i + 1 < count ? cdio_get_track_lsn(cdio_, static_cast<track_t>(number + 1)) : leadout;
    if (start == CDIO_INVALID_LSN || end == CDIO_INVALID_LSN || start < 0 || end <= start || end > leadout)
      return false;
    tracks_.push_back(
        {start, static_cast<uint32_t>(end - start), cdio_get_track_format(cdio_, number) == TRACK_FORMAT_AUDIO});
  }
  binBytes_ = static_cast<uint64_t>(leadout) * kSectorBytes;
  return true;
}

bool Disc::matches(const CueSheet& sheet) const {
  if (sheet.tracks.size() != tracks_.size()) return false;
  for (size_t i = 0; i < tracks_.size(); ++i)
    if (tracks_[i].firstSector != int32_t(sheet.tracks[i].start) || tracks_[i].audio != sheet.tracks[i].audio)
      return false;
  return true;
}

const Track* Disc::track(int number) const {
  if (number < 1 || number > trackCount()) return nullptr;
  return &tracks_[static_cast<size_t>(number - 1)];
}

bool Disc::hasAudio() const {
  for (const Track& t : tracks_)
    if (t.audio) return true;
  return false;
}

bool Disc::present() {
  if (!cue_.empty()) {
    uint64_t size = 0;
    return regularFile(cue_) && regularFile(bin_, &size) && size >= binBytes_;
  }
  for (const Track& t : tracks_) {
    if (!t.audio) continue;
    uint8_t sector[kSectorBytes];
    return read(t, 0, 1, sector);
  }
  return false;
}

bool Disc::read(const Track& track, uint32_t offset, uint32_t count, uint8_t* out) {
  if (offset > track.sectors || count > track.sectors - offset) return false;
  std::lock_guard lock(mutex_);
  return cdio_read_audio_sectors(cdio_, out, static_cast<lsn_t>(track.firstSector + offset), count) ==
         DRIVER_OP_SUCCESS;
}

}  // namespace xon
