// The General MIDI soundfont as the music uses it: its structure and preset tables read and
// checked once, without its sample data, and for each song a cut-down soundfont made from it in
// memory, holding only the presets the song can select, only the zones of those presets that its
// notes (key and velocity) can reach, and only those zones' sample data. The synthesizer loads
// the cut-down one instead of the whole file and makes exactly the same voices from it, so the
// song sounds the same while the samples of notes it never plays stay on disk.
//
// The cut-down soundfont is an image of a SoundFont 2 file: bytes of our own (the headers and the
// preset tables) and stretches of the real file (the sample data), read from it only when the
// synthesizer asks for them.
//
// The file is outside input: every size, offset and index is checked before it is used, and a
// damaged file is refused with the reason.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/common/midi_file.h"

namespace platform::soundfont {

// Random access to the bytes of a soundfont file: false when the range is not all there.
using ReadAt = std::function<bool(uint64_t offset, void* out, size_t count)>;

// A soundfont file as a synthesizer reads it: pieces back to back, each either bytes held here or
// a stretch of the source file.
class Image {
 public:
  uint64_t size() const { return size_; }
  // Copies `count` bytes from `offset`; false when they run past the end or the source fails.
  bool read(uint64_t offset, void* out, size_t count) const;
  // The whole image, for tests.
  std::vector<uint8_t> bytes() const;
  // Bytes of the source file it reads when whole (the sample data it holds).
  uint64_t sourceBytes() const;

 private:
  friend class Soundfont;
  struct Piece {
    uint64_t at = 0;  // offset in the image
    uint64_t length = 0;
    uint64_t sourceOffset = 0;  // when `held` is empty
    std::vector<uint8_t> held;  // bytes of our own
  };
  void add(std::vector<uint8_t> bytes);
  void addSource(uint64_t offset, uint64_t length);
  std::vector<Piece> pieces_;
  uint64_t size_ = 0;
  ReadAt source_;
};

// The instruments and notes a song plays, as the cut-down soundfont must sound them.
struct Use {
  MidiPreset preset;
  bool everyNote = false;       // any note may sound (its zones are all kept)
  std::vector<uint16_t> notes;  // midiNote values, sorted, each once
  bool operator==(const Use&) const = default;
};

class Soundfont {
 public:
  // Reads the structure and preset tables of a SoundFont 2 file of `size` bytes (its sample data
  // is left where it is). Null, with `error` set to the reason, when it is not a soundfont or it
  // is damaged.
  static std::unique_ptr<Soundfont> read(ReadAt source, uint64_t size, std::string& error);
  // The same for a file on disk, kept open for the images made from it.
  static std::unique_ptr<Soundfont> open(const std::string& path, std::string& error);

  // False for soundfonts whose samples are compressed (SoundFont 3): those are loaded whole.
  bool cutsDown() const { return cutsDown_; }
  bool has(MidiPreset preset) const;

  // The preset the synthesizer selects for a program change to `wanted`: that one, or for one the
  // soundfont lacks the same program in bank 0 and then the piano (the standard kit on the drum
  // bank). Nothing when it has none of those.
  std::optional<MidiPreset> select(MidiPreset wanted) const;
  // What a song needs: for each instrument a channel may hold, the preset selected for it, with
  // the notes of every channel that may hold it. Sorted by preset.
  std::vector<Use> uses(const MidiFileInfo& song) const;

  // The cut-down soundfont for those uses.
  std::shared_ptr<const Image> cutDown(const std::vector<Use>& uses) const;
  // The whole file as an image.
  std::shared_ptr<const Image> whole() const;

 private:
  class Reader;  // reading the file in steps
  class Cutter;  // making a cut-down image in steps
  Soundfont() = default;
  bool parse(std::string& error);

  ReadAt source_;
  uint64_t size_ = 0;
  bool cutsDown_ = true;
  std::vector<uint8_t> info_;  // the INFO list chunk, whole
  uint16_t versionMajor_ = 0, versionMinor_ = 0;
  uint64_t smplOffset_ = 0, smplBytes_ = 0;  // the 16-bit sample data
  uint64_t sm24Offset_ = 0, sm24Bytes_ = 0;  // the low bytes of 24-bit samples, when the synthesizer reads them
  // The preset tables, each the records of its chunk as in the file.
  std::vector<uint8_t> phdr_, pbag_, pmod_, pgen_, inst_, ibag_, imod_, igen_, shdr_;
};

}  // namespace platform::soundfont
