// Recorded drawing against drawing done at once: random frames of blits, fills, pixels and text
// over four surfaces, drawn both on real surfaces (which keep their calls and carry them out late,
// skipping rows) and on a plain model that draws every call at once. Every pixel anyone can see
// must be the same. The frames repeat with small changes, as the game's do, so most rows are
// skipped; between and inside frames sources change, surfaces are locked, read, lost, restored,
// swapped, copied and destroyed while others still have calls that read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/surface.h"
#include "platform/common/text.h"

namespace platform {
namespace {

// The eager reference: pixels, a key and a lost flag, every call drawn when it is made.
struct Model {
  int width = 0, height = 0;
  std::vector<std::uint16_t> pixels;
  std::optional<std::uint16_t> key;
  bool lost = false;

  Model(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
  std::uint16_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

BlitResult modelBlit(Model& dst, int x, int y, const Model& src, Rect r, bool keyed) {
  if (dst.lost || src.lost) return BlitResult::SurfaceLost;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w < 0 || h < 0 || r.left < 0 || r.top < 0 || r.right > src.width || r.bottom > src.height)
    return BlitResult::InvalidRect;
  if (x < 0 || y < 0 || x + w > dst.width || y + h > dst.height) return BlitResult::InvalidRect;
  const bool useKey = keyed && src.key.has_value();
  const std::uint16_t key = src.key.value_or(0);
  std::vector<std::uint16_t> copy;  // taken first: the source may be the destination
  for (int sy = r.top; sy < r.bottom; ++sy)
    for (int sx = r.left; sx < r.right; ++sx) copy.push_back(src.pixels[static_cast<std::size_t>(sy) * src.width + sx]);
  for (int dy = 0; dy < h; ++dy)
    for (int dx = 0; dx < w; ++dx) {
      const std::uint16_t p = copy[static_cast<std::size_t>(dy) * w + dx];
      if (!useKey || p != key) dst.at(x + dx, y + dy) = p;
    }
  return BlitResult::Ok;
}

bool modelFill(Model& m, Rect r, std::uint16_t value) {
  if (m.lost) return false;
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, m.height); ++y)
    for (int x = std::max(r.left, 0); x < std::min(r.right, m.width); ++x) m.at(x, y) = value;
  return true;
}

constexpr int kWidth = 40;
constexpr int kHeights[] = {24, 24, 16, 16};  // two flipped buffers, two sources also drawn into
constexpr int kSurfaces = 4;

enum class Kind { Blit, Fill, Pixel, Text, LockWrite, Read, Copy };

struct Call {
  Kind kind = Kind::Fill;
  int dst = 1, src = 2;
  int x = 0, y = 0;
  Rect rect;
  bool keyed = false;
  std::uint16_t value = 0;
  ColorRef colour = 0;
  int font = 0;
  std::string text;
  std::uint32_t seed = 0;  // the pixels a lock writes
};

Call call(Kind kind, int dst) {
  Call c;
  c.kind = kind;
  c.dst = dst;
  return c;
}

class Differential {
 public:
  Differential(std::uint32_t seed, const Font* plain, const Font* underlined)
      : random_(seed), fonts_{plain, underlined} {
    for (int i = 0; i < kSurfaces; ++i) {
      surfaces_.emplace_back(kWidth, kHeights[i]);
      models_.emplace_back(kWidth, kHeights[i]);
    }
    for (int i = 2; i < kSurfaces; ++i) {  // sprite sheets: noise with a tenth of key pixels
      Call noise = call(Kind::LockWrite, i);
      noise.seed = next();
      noise.value = 1000;
      apply(noise);
      setKey(i, 0);
    }
  }

  // Draws `frames` frames, each the one before with a few changes, and compares the pictures after
  // each flip (or after every call); false with *failure set at the first difference.
  bool run(int frames, bool checkEveryCall, std::string* failure) {
    std::vector<Call> frame;
    for (int i = 0; i < 8; ++i) frame.push_back(randomCall());
    for (int f = 0; f < frames; ++f) {
      where_ = "frame " + std::to_string(f);
      between();
      for (const Call& c : frame) {
        if (!apply(c)) return fail(failure);
        if (checkEveryCall && !sameAll()) return fail(failure);
      }
      std::swap(surfaces_[0], surfaces_[1]);  // the flip, then the screen reads the picture
      std::swap(models_[0], models_[1]);
      if (!same(0) || (f % 5 == 4 && !sameAll())) return fail(failure);
      mutate(frame);
    }
    where_ = "end";
    return sameAll() || fail(failure);
  }

 private:
  std::uint32_t next() { return random_(); }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }

  Call randomCall() {
    Call c;
    const int roll = below(100);
    c.kind = roll < 40   ? Kind::Blit
             : roll < 55 ? Kind::Fill
             : roll < 63 ? Kind::Pixel
             : roll < 86 ? Kind::Text
             : roll < 92 ? Kind::LockWrite
             : roll < 97 ? Kind::Read
                         : Kind::Copy;
    c.dst = below(3) == 0 ? below(kSurfaces) : 1;  // mostly the back buffer
    const int dstHeight = kHeights[c.dst];
    switch (c.kind) {
      case Kind::Blit: {
        c.src = below(kSurfaces);
        const int srcHeight = kHeights[c.src];
        const bool wholeRow = below(4) == 0;
        const int w = wholeRow ? kWidth : between(1, 12);
        const int h = between(1, std::min(srcHeight, dstHeight));
        const int left = between(0, kWidth - w), top = between(0, srcHeight - h);
        c.rect = {left, top, left + w, top + h};
        c.x = wholeRow ? 0 : between(0, kWidth - w);
        c.y = between(0, dstHeight - h);
        if (below(12) == 0) c.x += 1 + below(3);  // now and then off the edge: refused whole
        c.keyed = below(2) == 0;
        break;
      }
      case Kind::Fill: {
        const bool wholeRow = below(3) == 0;
        const int top = between(-2, dstHeight), bottom = top + between(0, 6);
        c.rect = wholeRow ? Rect{0, top, kWidth, bottom}
                          : Rect{between(-3, kWidth), top, between(-3, kWidth + 3), bottom};
        c.value = static_cast<std::uint16_t>(next());
        break;
      }
      case Kind::Pixel:
        c.x = between(-1, kWidth);
        c.y = between(-1, dstHeight);
        c.colour = next() & 0xFFFFFF;
        break;
      case Kind::Text: {
        c.font = below(2);
        c.x = between(-12, kWidth);
        c.y = between(-14, dstHeight);
        c.colour = next() & 0xFFFFFF;
        const int length = between(1, 5);
        for (int i = 0; i < length; ++i) c.text += static_cast<char>(between(33, 126));
        break;
      }
      case Kind::LockWrite:
        c.seed = next();
        c.value = static_cast<std::uint16_t>(between(1, 6));
        break;
      case Kind::Copy:  // one sprite sheet over the other
        c.dst = 2 + below(2);
        c.src = 5 - c.dst;
        break;
      case Kind::Read:
        c.x = between(0, kWidth - 1);
        c.y = between(0, dstHeight - 1);
        c.keyed = below(2) == 0;  // the raw read or the 24-bit one
        break;
    }
    return c;
  }

  // Most frames are the last one again; some change, add or drop a call.
  void mutate(std::vector<Call>& frame) {
    const int roll = below(10);
    if (roll < 5) return;
    if (roll < 8 && !frame.empty())
      frame[static_cast<std::size_t>(below(static_cast<int>(frame.size())))] = randomCall();
    else if (roll < 9 || frame.empty())
      frame.insert(frame.begin() + below(static_cast<int>(frame.size()) + 1), randomCall());
    else
      frame.erase(frame.begin() + below(static_cast<int>(frame.size())));
  }

  // What happens between frames: sources change, keys change, the display is lost and restored,
  // a surface is copied, a short-lived source is drawn from and destroyed.
  void between() {
    switch (below(14)) {
      case 0: {  // a source's pixels change under the same calls
        Call change = call(Kind::LockWrite, 2 + below(2));
        change.seed = next();
        change.value = 3;
        apply(change);
        break;
      }
      case 1: {  // or are filled
        Call change = call(Kind::Fill, 2 + below(2));
        change.rect = {0, below(12), kWidth, 16};
        change.value = static_cast<std::uint16_t>(next());
        apply(change);
        break;
      }
      case 2: setKey(2 + below(2), below(2) == 0 ? 0 : static_cast<int>(next() & 0xFFFF)); break;
      case 3: setKey(2 + below(2), -1); break;
      case 4:
        for (int i = 0; i < kSurfaces; ++i) {
          surfaces_[i].markLost();
          models_[i].lost = true;
        }
        break;
      case 5:
        for (int i = 0; i < kSurfaces; ++i) {
          if (!models_[i].lost) continue;
          surfaces_[i].restore();  // a restored surface comes back black
          surfaces_[i].fill(0);
          models_[i].lost = false;
          modelFill(models_[i], {0, 0, kWidth, kHeights[i]}, 0);
        }
        break;
      case 6:
        surfaces_[3] = surfaces_[2];  // a copy of a surface whose calls may still be pending
        models_[3] = models_[2];
        break;
      case 7: {
        std::optional<Surface> temporary(std::in_place, kWidth, 8);
        Model model(kWidth, 8);
        const std::uint16_t value = static_cast<std::uint16_t>(next());
        temporary->fill(value);
        modelFill(model, {0, 0, kWidth, 8}, value);
        const int y = below(kHeights[1] - 8);
        blitFast(surfaces_[1], 0, y, *temporary, {0, 0, kWidth, 8}, false);
        modelBlit(models_[1], 0, y, model, {0, 0, kWidth, 8}, false);
        temporary.reset();  // destroyed with the back buffer's call still reading it
        break;
      }
      default: break;
    }
  }

  void setKey(int i, int key) {
    if (key < 0) {
      surfaces_[i].clearColorKey();
      models_[i].key.reset();
    } else {
      surfaces_[i].setColorKey(static_cast<std::uint16_t>(key));
      models_[i].key = static_cast<std::uint16_t>(key);
    }
  }

  bool apply(const Call& c) {
    Surface& s = surfaces_[c.dst];
    Model& m = models_[c.dst];
    switch (c.kind) {
      case Kind::Blit: {
        const BlitResult got = blitFast(s, c.x, c.y, surfaces_[c.src], c.rect, c.keyed);
        const BlitResult want = modelBlit(m, c.x, c.y, models_[c.src], c.rect, c.keyed);
        return got == want || note("blit answered differently");
      }
      case Kind::Fill: return s.fillRect(c.rect, c.value) == modelFill(m, c.rect, c.value) || note("fill answered");
      case Kind::Pixel: {
        const bool want = !m.lost && c.x >= 0 && c.y >= 0 && c.x < m.width && c.y < m.height;
        if (want) m.at(c.x, c.y) = colorRefTo565(c.colour);
        return s.setPixel(c.x, c.y, c.colour) == want || note("setPixel answered");
      }
      case Kind::Text: {
        const Font* font = fonts_[c.font];
        if (!m.lost) drawText({m.pixels.data(), m.width, m.height, m.width}, font, c.x, c.y, c.text, c.colour);
        return s.drawText(font, c.x, c.y, c.text, c.colour) == !m.lost || note("text answered");
      }
      case Kind::LockWrite: {
        const LockedPixels view = s.lock();
        if (bool(view) != !m.lost) return note("lock answered");
        if (!view) return true;
        std::mt19937 pixels(c.seed);
        for (int y = 0; y < m.height; ++y)
          for (int x = 0; x < m.width; ++x) {
            if (pixels() % 10 >= c.value) continue;  // c.value tenths of the pixels
            const auto p = static_cast<std::uint16_t>(pixels() % 3 == 0 ? 0 : pixels());
            view.pixels[static_cast<std::size_t>(y) * view.pitch + x] = p;
            m.at(x, y) = p;
          }
        s.touchRows(0, s.height());  // as unlocking tells the signatures
        return true;
      }
      case Kind::Read: {
        if (c.keyed) {
          const std::optional<std::uint16_t> got = s.readRawPixel(c.x, c.y);
          const std::optional<std::uint16_t> want = m.lost ? std::nullopt : std::optional(m.at(c.x, c.y));
          return got == want || note("raw read at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        }
        const ColorRef want = m.lost ? kInvalidColor : colorRefFrom565(m.at(c.x, c.y));
        return s.getPixel(c.x, c.y) == want || note("getPixel at " + std::to_string(c.x) + ", " + std::to_string(c.y));
      }
      case Kind::Copy: {
        const Surface snapshot(surfaces_[c.src]);  // taken while calls on it may be pending
        surfaces_[c.dst] = surfaces_[c.src];       // while others' calls may still read the old one
        models_[c.dst] = models_[c.src];
        for (int y = 0; y < m.height; ++y)
          if (!std::equal(snapshot.row(y), snapshot.row(y) + kWidth, m.pixels.begin() + y * kWidth))
            return note("a copy of surface " + std::to_string(c.src) + " differs in row " + std::to_string(y));
        return true;
      }
    }
    return false;
  }

  bool same(int i) {
    const Surface& s = surfaces_[i];
    Model& m = models_[i];
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x)
        if (s.row(y)[x] != m.at(x, y)) {
          char text[96];
          std::snprintf(text, sizeof text, "surface %d pixel (%d, %d) is 0x%04X, drawn at once 0x%04X", i, x, y,
                        s.row(y)[x], m.at(x, y));
          return note(text);
        }
    return true;
  }

  bool sameAll() {
    for (int i = 0; i < kSurfaces; ++i)
      if (!same(i)) return false;
    // What skipping rows rests on: one signature, wherever it is seen, means one row of pixels.
    for (int i = 0; i < kSurfaces; ++i)
      for (int y = 0; y < kHeights[i]; ++y) {
        const std::uint16_t* row = std::as_const(surfaces_[i]).row(y);
        const auto [it, fresh] = seen_.emplace(surfaces_[i].rowSignatures()[y], std::vector(row, row + kWidth));
        if (!fresh && !std::equal(row, row + kWidth, it->second.begin()))
          return note("surface " + std::to_string(i) + " row " + std::to_string(y) +
                      " has a signature seen before with other pixels");
      }
    return true;
  }

  bool note(const std::string& what) {
    what_ = what;
    return false;
  }

  bool fail(std::string* failure) {
    *failure = where_ + ": " + what_;
    return false;
  }

  std::mt19937 random_;
  const Font* fonts_[2];
  std::vector<Surface> surfaces_;
  std::vector<Model> models_;
  std::map<std::uint64_t, std::vector<std::uint16_t>> seen_;
  std::string where_, what_;
};

TEST(DeferredDrawing, EveryPixelIsAsIfEachCallWereDrawnAtOnce) {
  std::string error;
  const std::unique_ptr<Font> plain = createFont({"Liberation Sans", 12, 0, 400, false, false, FontQuality::Proof},
                                                 &error);
  const std::unique_ptr<Font> underlined = createFont(
      {"Liberation Serif", 15, 0, 700, true, true, FontQuality::Antialiased}, &error);
  ASSERT_TRUE(plain && underlined) << error;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    Differential run(seed, plain.get(), underlined.get());
    std::string failure;
    ASSERT_TRUE(run.run(80, seed % 10 == 0, &failure)) << "seed " << seed << ", " << failure;
  }
}

}  // namespace
}  // namespace platform
