// An audio CD through libcdio: the default drive or a CUE/BIN image. Opening checks the table of
// contents against what can really be read: an image whose sheet is damaged, whose BIN is
// missing, cut short or not made of whole 2352-byte sectors is no disc. Reads never leave the
// tracks so checked.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _CdIo CdIo_t;

namespace xon {

struct CueSheet;

inline constexpr uint32_t kSectorBytes = 2352;  // 588 frames of 44.1 kHz 16-bit stereo
inline constexpr uint32_t kSectorsPerSecond = 75;

struct Track {
  int32_t firstSector = 0;  // logical sector number
  uint32_t sectors = 0;
  bool audio = false;
};

class Disc {
 public:
  // The disc of an image (a CUE sheet's path), or of the default drive when the path is empty;
  // null when there is none or it cannot be read.
  static std::unique_ptr<Disc> open(const std::string& cuePath);
  ~Disc();
  Disc(const Disc&) = delete;
  Disc& operator=(const Disc&) = delete;

  int trackCount() const { return static_cast<int>(tracks_.size()); }
  // Track 1 to trackCount(); null for any other number.
  const Track* track(int number) const;
  bool hasAudio() const;

  // Whether the disc is still there: the image's files still stand whole; a drive still reads.
  bool present();
  // Reads whole sectors of one track; false on a read error or outside the track.
  bool read(const Track& track, uint32_t offset, uint32_t count, uint8_t* out);

 private:
  Disc() = default;
  // The steps of opening an image: the sheet libcdio is given (and the BIN it leads libcdio to),
  // then the image libcdio opens from it.
  struct LibcdioSheet {
    std::string sheet, bin;
  };
  std::optional<LibcdioSheet> sheetLibcdioTakes(const std::string& cuePath, std::string_view text,
                                                const std::string& named);
  bool openImage(const std::string& cuePath, const LibcdioSheet& given, const std::string& named,
                 const CueSheet& sheet);
  bool readTrackList();
  // The table libcdio read is the one the sheet states.
  bool matches(const CueSheet& sheet) const;

  CdIo_t* cdio_ = nullptr;
  std::mutex mutex_;  // the player's reader and the game's presence checks share the handle
  std::string cue_, bin_;
  // A sheet that began with a byte-order mark, which libcdio cannot read, is given to it as a
  // copy without one in a folder of its own, beside a link to the BIN; removed with the disc.
  std::string plainCopyFolder_;
  std::string plainCopy(const std::string& cuePath, std::string_view text, const std::string& bin);
  uint64_t binBytes_ = 0;  // what the tracks need of the BIN
  std::vector<Track> tracks_;
};

}  // namespace xon
