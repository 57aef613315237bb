// FreeType text rendering into coverage masks, for every word painted into the
// artwork (menu words, labels, digits, the title lettering).
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "canvas.h"

namespace assetgen::gfx {

// The first existing file of the candidates; throws std::runtime_error naming
// them all (and what to install) when none exists.
std::filesystem::path findFont(const std::vector<std::filesystem::path>& candidates, const std::string& what);
// Liberation Serif Bold, else DejaVu Serif Bold.
std::filesystem::path serifBoldFont();

// A rendered run of text: the mask is cropped to the ink; (originX, baseline) is
// where the pen started, in mask coordinates.
struct TextMask {
  Mask mask;
  float originX = 0;
  float baseline = 0;
  float advance = 0;  // pen advance of the whole run
};

class Font {
 public:
  explicit Font(const std::filesystem::path& file);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Renders text at the given pixel size (em height) with extra tracking per letter.
  TextMask render(const std::string& text, float pixelSize, float tracking = 0) const;
  // The ascent of capital letters at that size (height of "H").
  float capHeight(float pixelSize) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace assetgen::gfx
