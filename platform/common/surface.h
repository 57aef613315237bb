// 16-bit surfaces in system memory: the display's primary and back buffers and every off-screen
// picture are one of these. Pixels are RGB565 (red in the top 5 bits, green in the middle 6, blue
// in the low 5), the layout of the 800 x 600 16-bit display, so colour keys and the 16-bit look come
// out the same on every machine. Blits are unclipped and fail whole, as the game expects of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/packed_bytes.h"
#include "platform/common/page_memory.h"
#include "platform/pixels.h"

namespace platform {

// 24-bit colour to the display's 16 bits the way a 16-bit display does it: each channel keeps its
// high bits (r >> 3, g >> 2, b >> 3), nothing is rounded or dithered. Colours that differ only in
// the dropped low bits therefore give the same pixel: RGB(250, 2, 3) is pure red's 0xF800 too.
constexpr std::uint16_t rgbTo565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
constexpr std::uint16_t colorRefTo565(ColorRef c) { return rgbTo565(redOf(c), greenOf(c), blueOf(c)); }

// 16 bits back to 24: each channel's high bits are repeated into its low bits, so 0 stays 0, the
// full value becomes 255, and rgbTo565 of the result gives the same pixel back.
constexpr std::uint8_t red565(std::uint16_t p) {
  const unsigned v = (p >> 11) & 0x1F;
  return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}
constexpr std::uint8_t green565(std::uint16_t p) {
  const unsigned v = (p >> 5) & 0x3F;
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}
constexpr std::uint8_t blue565(std::uint16_t p) {
  const unsigned v = p & 0x1F;
  return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}
constexpr ColorRef colorRefFrom565(std::uint16_t p) { return rgb(red565(p), green565(p), blue565(p)); }

enum class BlitResult {
  Ok,           // drawn (an empty rectangle that lies inside both surfaces draws nothing and is Ok)
  InvalidRect,  // the source rectangle is not wholly inside the source, or is inverted, or the
                // destination rectangle is not wholly inside the destination: nothing drawn
  SurfaceLost,  // the source or the destination is lost: nothing drawn
};

class Font;

// A surface keeps its drawing calls (blits, fills, text) instead of carrying them out at once:
// each call records what it will draw and moves the signatures of the rows it reaches. The calls
// are carried out when something must see the pixels (row(), lock(), the pixel calls, a blit
// that reads this surface, a copy or move), and then only for the rows whose signature differs
// from the one their pixels already hold: a frame drawn like the one the surface holds costs no
// pixel. A source is brought up to date before a call reads it, and any change to a source first
// carries out the calls that read it, so a call always draws what its source held when it was
// made.
class Surface {
 public:
  Surface() = default;
  // A surface of width x height pixels, all 0 (black). A negative size counts as 0.
  Surface(int width, int height);
  ~Surface();
  Surface(const Surface& other);
  Surface& operator=(const Surface& other);
  Surface(Surface&& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;

  int width() const { return width_; }
  int height() const { return height_; }
  // Pixels (not bytes) from one row to the next.
  int pitch() const { return pitch_; }

  // Direct access to the memory, for the platform itself (uploading a frame, drawing text, taking
  // a screenshot); it ignores the lost flag. The game goes through lock(), blits and the pixel calls.
  // Both carry out the recorded calls first; the writable one also those of the surfaces that
  // read this one. Whoever writes through it tells the row signatures (drewRows or touchRows)
  // before the next drawing call.
  std::uint16_t* row(int y) {
    if (!ops_.empty() || !readers_.empty()) settle();
    return rawRow(y);
  }
  const std::uint16_t* row(int y) const {
    if (!ops_.empty()) flush();
    return rawRow(y);
  }

  // Source colour key: source pixels of exactly this value are skipped by keyed blits.
  void setColorKey(std::uint16_t key) { colorKey_ = key; }
  void clearColorKey() { colorKey_.reset(); }
  std::optional<std::uint16_t> colorKey() const { return colorKey_; }

  // Loss: the display and its off-screen surfaces are lost when the game stops being the active
  // application. A lost surface refuses blits (as source or destination), locks and the pixel
  // calls until it is restored. Restoring makes it usable again but does not bring its picture
  // back: whatever it shows must be drawn or loaded anew.
  bool isLost() const { return lost_; }
  void markLost() { lost_ = true; }
  void restore() { lost_ = false; }

  // Locks the whole surface for reading and writing; refused (empty) while lost or when the
  // surface has no pixels. Nothing needs unlocking: the view stays valid while the surface lives.
  LockedPixels lock();

  // The raw 16-bit value at (x, y) through a lock: nothing when the lock is refused or (x, y) lies
  // outside. Matching a key colour writes the colour at (0, 0) with setPixel and reads it back here.
  std::optional<std::uint16_t> readRawPixel(int x, int y);

  // Pixels in 24-bit terms, as a device context on a 16-bit surface offers them: setPixel stores
  // the 16-bit value of the colour and answers false when it cannot write (lost, outside);
  // getPixel expands the stored value back (see colorRefFrom565) or answers kInvalidColor.
  // A colour read with getPixel and written back with setPixel leaves the pixel unchanged.
  bool setPixel(int x, int y, ColorRef colour);
  ColorRef getPixel(int x, int y) const;

  // Row signatures, one per row: what the row holds as far as the drawing calls know it, so a
  // screen can tell the rows that changed since the last picture without comparing pixels. Every
  // call that may change a row changes its signature. A call that covers whole rows with pixels of
  // its own starts their signatures afresh, and the same calls with the same sources give the
  // same signatures again: a frame drawn like the last one has the same signatures. Pixels written
  // through lock() or an unknown writer get signatures never seen before. They describe the rows
  // with every recorded call carried out.
  const std::uint64_t* rowSignatures() const { return signatures_.data(); }
  // Rows [top, bottom) were just written through row() by a repeatable operation described by
  // `operation` (covering the whole row when `wholeRow`).
  void drewRows(int top, int bottom, std::uint64_t operation, bool wholeRow);
  // Rows [top, bottom) were just written through row() with something no signature describes.
  void touchRows(int top, int bottom);

  // Fills the part of rect that lies inside the surface with a raw 16-bit value; refused while
  // lost. Unlike blits it clips, since it is a clearing tool rather than a sprite draw.
  bool fillRect(Rect rect, std::uint16_t value);
  bool fill(std::uint16_t value) { return fillRect({0, 0, width_, height_}, value); }

  // Text with its character cell's top-left corner at (x, y), as drawText draws it, clipped to
  // the surface; refused while lost. The font must outlive the call's drawing (the game's fonts
  // live as long as the program).
  bool drawText(const Font* font, int x, int y, std::string_view text, ColorRef colour);

  // Carries out the recorded calls now.
  void flush() const;

  // Packs the picture (a quarter of the memory for a photograph) until something reads or writes
  // it: the first row, lock, pixel call or blit that needs its pixels unpacks them, and nothing
  // else about the surface changes. False when it holds no pixels, is packed already or cannot be
  // packed (it then stays as it was).
  bool pack();
  bool isPacked() const { return !packed_.empty(); }

 private:
  friend BlitResult blitFast(Surface& dst, int x, int y, const Surface& src, Rect srcRect, bool keyed);

  // One recorded call, reaching rows [top, bottom).
  struct Op {
    enum class Kind : std::uint8_t { Blit, BlitKeyed, Fill, Text } kind;
    std::uint16_t value;  // the key of a keyed blit, the fill's pixel
    int top, bottom;
    int x, y;                  // where a blit or text goes; a fill's left edge in x
    int srcLeft, width;        // a blit's source columns; a fill's width
    const Surface* src;        // a blit's source
    const Font* font;          // text
    ColorRef colour;           // text
    std::uint32_t textOffset;  // text: its bytes in text_
    std::uint32_t textLength;
  };

  std::uint16_t* rawRow(int y) const {
    if (!packed_.empty()) unpack();
    return pixels_.data() + static_cast<std::size_t>(y) * pitch_;
  }
  // Brings the packed picture back; throws std::bad_alloc when memory runs out.
  void unpack() const;
  // Moves the signatures of rows [top, bottom) for a call; `held` when the pixels already hold it.
  void markRows(int top, int bottom, std::uint64_t operation, bool wholeRow, bool held);
  // Before a call is recorded: the readers' calls done, and the calls carried out when there are many.
  void beginCall();
  // Adds a call; whole-row calls make the earlier calls on their rows moot.
  void record(const Op& op, bool wholeRow);
  // Carries out op for rows [first, end).
  void carryOut(const Op& op, int first, int end) const;
  // Carries out the recorded calls for the rows whose pixels do not hold their signature yet.
  void carryOutDue() const;
  // Carries out the calls of the surfaces that read this one.
  void flushReaders() const;
  // Before this surface's pixels or its picture change: its readers and its own calls done.
  void settle() const {
    flushReaders();
    flush();
  }
  // Forgets the recorded calls without carrying them out, and the sources they read.
  void dropCalls() const;
  void copyPicture(const Surface& other);
  void takePicture(Surface& other) noexcept;
  // The blit's work once it is known to be valid and not within one surface.
  void recordBlit(int x, int y, const Surface& src, Rect srcRect, std::optional<std::uint16_t> key);
  void blitWithin(int x, int y, Rect srcRect, std::optional<std::uint16_t> key);

  int width_ = 0;
  int height_ = 0;
  int pitch_ = 0;
  // The pixels change under const only when recorded calls are carried out or the picture is
  // unpacked, which shows nothing new. Empty while the picture is packed (in packed_). Pages of
  // their own however small, so that what packing lets go is given back.
  mutable std::vector<std::uint16_t, PageAllocator<std::uint16_t, 1>> pixels_;
  mutable PackedBytes packed_;
  std::vector<std::uint64_t> signatures_;    // with every recorded call carried out
  mutable std::vector<std::uint64_t> held_;  // what the pixels hold now
  std::optional<std::uint16_t> colorKey_;
  bool lost_ = false;

  // Recorded calls, their text, and per row the first call not made moot by a later whole-row one.
  mutable std::vector<Op> ops_;
  mutable std::string text_;
  mutable std::vector<std::uint32_t> firstLive_;
  // The surfaces this one's calls read, and those whose calls read this one.
  mutable std::vector<const Surface*> sources_;
  mutable std::vector<const Surface*> readers_;
};

// Mixes a value into a signature; the same inputs give the same result on every run.
std::uint64_t mixSignature(std::uint64_t signature, std::uint64_t value);

// The fast blit: copies srcRect of src to (x, y) of dst, unclipped. With keyed set and a key on
// src, the source pixels equal to the key are skipped and the destination shows through; keyed
// without a key on src copies every pixel. The rectangles must lie wholly inside their surfaces or
// nothing is drawn. src and dst may be the same surface, even with overlapping rectangles.
BlitResult blitFast(Surface& dst, int x, int y, const Surface& src, Rect srcRect, bool keyed);

}  // namespace platform
