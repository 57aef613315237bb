// Font creation: fontconfig finds the face, FreeType sizes it the way GDI sizes a font from its
// CreateFont height and width, and every single-byte character is rasterised here, once, into the
// font's coverage maps. Nothing of FreeType outlives createFont, and the two libraries themselves
// are opened only while fonts are being made (fontsMade closes them): a game that has its fonts
// does not hold them, their tables and the libraries they bring.
#include "platform/common/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dynlib/library.h"
#include "platform/common/text_blend.h"

namespace platform {
namespace {

constexpr int kMaxPixelSize = 256;       // largest cell height, em or average width we accept
constexpr double kMaxScaledEm = 1024.0;  // largest em FreeType is asked for in either direction
constexpr int kDefaultEm = 16;

// Windows-1252 bytes 0x80 to 0x9F as Unicode; the five unassigned bytes stay C1 controls, which no
// font maps, so they draw the face's missing-glyph shape. All other bytes are Latin-1.
constexpr char32_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t toUnicode(unsigned char c) { return (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : c; }

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The functions of the two libraries that make fonts.
// clang-format off
#define QUORIX_FREETYPE_FUNCTIONS(X) \
  X(FT_Init_FreeType) \
  X(FT_Done_FreeType) \
  X(FT_Property_Set) \
  X(FT_New_Face) \
  X(FT_Done_Face) \
  X(FT_Get_Char_Index) \
  X(FT_Get_Advance) \
  X(FT_Get_Sfnt_Table) \
  X(FT_Set_Char_Size) \
  X(FT_Load_Glyph) \
  X(FT_Render_Glyph)
DYNLIB_TABLE(FreeType, QUORIX_FREETYPE_FUNCTIONS)
#define QUORIX_FONTCONFIG_FUNCTIONS(X) \
  X(FcInit) \
  X(FcFini) \
  X(FcPatternCreate) \
  X(FcPatternDestroy) \
  X(FcPatternAddString) \
  X(FcPatternAddInteger) \
  X(FcPatternAddBool) \
  X(FcWeightFromOpenType) \
  X(FcConfigSubstitute) \
  X(FcDefaultSubstitute) \
  X(FcFontMatch) \
  X(FcPatternGetString) \
  X(FcPatternGetInteger)
// clang-format on
DYNLIB_TABLE(Fontconfig, QUORIX_FONTCONFIG_FUNCTIONS)

// The font libraries while they are open: FreeType for every font, fontconfig (started) for a
// font found by its family. The game thread's.
struct FontMaker {
  dynlib::Held<FreeType> freetype;
  dynlib::Held<Fontconfig> fontconfig;
  bool fontconfigStarted = false;
};

FontMaker& maker() {
  static FontMaker fontMaker;
  return fontMaker;
}

const FreeType& ft() { return maker().freetype.table(); }
const Fontconfig& fc() { return maker().fontconfig.table(); }

bool openFreeType(std::string* error) {
  if (maker().freetype.open(QUORIX_FREETYPE_SONAME)) return true;
  setError(error, "FreeType cannot be loaded: " + maker().freetype.error());
  return false;
}

bool openFontconfig(std::string* error) {
  FontMaker& fonts = maker();
  if (!fonts.fontconfig.open(QUORIX_FONTCONFIG_SONAME)) {
    setError(error, "fontconfig cannot be loaded: " + fonts.fontconfig.error());
    return false;
  }
  if (!fonts.fontconfigStarted && !fc().FcInit()) {
    setError(error, "fontconfig could not be initialised");
    return false;
  }
  fonts.fontconfigStarted = true;
  return true;
}

// Closes the font libraries; fontconfig first gives back its configuration and caches.
void closeFontMaker() {
  FontMaker& fonts = maker();
  if (fonts.fontconfigStarted) fc().FcFini();
  fonts.fontconfigStarted = false;
  fonts.fontconfig.close();
  fonts.freetype.close();
}

struct FreeTypeLibrary {
  FT_Library library = nullptr;
  ~FreeTypeLibrary() {
    if (library) ft().FT_Done_FreeType(library);
  }
};

struct FreeTypeFace {
  FT_Face face = nullptr;
  ~FreeTypeFace() {
    if (face) ft().FT_Done_Face(face);
  }
};

// The average character width a requested width is scaled against. Older font tables store in
// OS/2 xAvgCharWidth the average of the lower-case letters and the space, weighted by how often
// they occur in English text (Times New Roman: 821 of 2048 units). Newer tables average every glyph
// instead, which for a face that also covers Greek, Cyrillic and symbols (Liberation Serif: 1163)
// would make the same request come out a third narrower. So the weighted average is worked out
// from the face's own advances, which gives the same figure for every metric-compatible face of a
// family. Faces without those letters fall back to the stored value. In font units; 0 if unknown.
double averageCharWidthUnits(FT_Face face) {
  static constexpr struct {
    char c;
    int weight;
  } kWeights[] = {{'a', 64}, {'b', 14}, {'c', 27}, {'d', 35}, {'e', 100}, {'f', 20}, {'g', 14}, {'h', 42}, {'i', 63},
                  {'j', 3},  {'k', 6},  {'l', 35}, {'m', 20}, {'n', 56},  {'o', 56}, {'p', 17}, {'q', 4},  {'r', 49},
                  {'s', 56}, {'t', 71}, {'u', 31}, {'v', 10}, {'w', 18},  {'x', 3},  {'y', 18}, {'z', 2},  {' ', 166}};
  double sum = 0;
  bool complete = true;
  for (const auto& [c, weight] : kWeights) {
    const FT_UInt index = ft().FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
    FT_Fixed advance = 0;
    if (index == 0 || ft().FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) != 0 || advance <= 0) {
      complete = false;
      break;
    }
    sum += static_cast<double>(advance) * weight;
  }
  if (complete) return sum / 1000.0;
  const auto* os2 = static_cast<const TT_OS2*>(ft().FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0) return os2->xAvgCharWidth;
  return 0;
}

// The cell in font units: usWinAscent + usWinDescent is the height GDI fits into a positive
// CreateFont height; faces without them give their ascender and descender, or their bounding box.
struct CellUnits {
  double ascent = 0;
  double descent = 0;
};

CellUnits cellUnits(FT_Face face) {
  if (const auto* os2 = static_cast<const TT_OS2*>(ft().FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
    return {static_cast<double>(os2->usWinAscent), static_cast<double>(os2->usWinDescent)};
  if (face->ascender - face->descender > 0)
    return {static_cast<double>(face->ascender), static_cast<double>(-face->descender)};
  return {static_cast<double>(face->bbox.yMax), static_cast<double>(-face->bbox.yMin)};
}

// Whole-pixel ems, as GDI rasterises outline faces. A positive height is the cell: the em is the
// largest whose cell (ascent and descent each rounded) still fits in it, so Times New Roman's
// heights 15, 16 and 25 get ems of 14, 15 and 23. A negative height is the em itself; 0 the default.
long long emForHeight(const CellUnits& cell, double unitsPerEm, int height) {
  const auto cellAt = [&](long long em) {
    return std::llround(cell.ascent * em / unitsPerEm) + std::llround(cell.descent * em / unitsPerEm);
  };
  long long em = kDefaultEm;
  if (height > 0) {
    em = std::max(1LL, std::llround(height * unitsPerEm / (cell.ascent + cell.descent)));
    while (em > 1 && cellAt(em) > height) --em;
    while (cellAt(em + 1) <= height) ++em;
  } else if (height < 0) {
    em = -static_cast<long long>(height);
  }
  return em;
}

// The horizontal scale (pixels per font unit) for a requested width: the font is stretched by
// width / (the whole-pixel average width it has at its natural proportions, the figure
// GetTextMetrics reports for it): 15 x 8 Times New Roman averages 5.6 pixels at em 14, reported as
// 6, and is drawn 8 / 6 times as wide. averageCharWidth gets the width the font then reports.
double widthScale(FT_Face face, double yScale, int requestedWidth, int& averageCharWidth) {
  const int width = std::abs(requestedWidth);
  const double averageUnits = averageCharWidthUnits(face);
  const int naturalAverage = static_cast<int>(std::lround(averageUnits * yScale));
  double xScale = yScale;
  if (width > 0 && naturalAverage > 0) xScale = yScale * width / naturalAverage;
  averageCharWidth = width > 0 ? width : naturalAverage;
  return xScale;
}

// Sets the face to ems of xEm by yEm pixels; what went wrong, or null.
//
// A horizontally stretched font is a font with different horizontal and vertical pixel sizes, not
// a transformed one: given both sizes, the hinter fits the outlines to the pixel grid in each
// direction at its own scale and the advances come out in whole stretched pixels, where a
// transform applied after hinting would smear the hinted stems across pixel boundaries.
const char* setPixelSizes(FT_Face face, double xEm, double yEm) {
  if (!(xEm > 0 && yEm > 0 && xEm <= kMaxScaledEm && yEm <= kMaxScaledEm))
    return "cannot be scaled to the requested size";
  if (ft().FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(xEm * 64)),
                            static_cast<FT_F26Dot6>(std::lround(yEm * 64)), 72, 72) != 0)
    return "cannot be set to the requested size";
  return nullptr;
}

// A rendered glyph's pixels as coverage from 0 to 32, row after row, into out.
void copyCoverage(const FT_Bitmap& bitmap, std::uint8_t* out) {
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* in = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    for (unsigned col = 0; col < bitmap.width; ++col) {
      unsigned value = 0;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        value = (in[col >> 3] & (0x80u >> (col & 7))) ? text_detail::kFullCoverage : 0;
      } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays > 1) {
        const unsigned levels = static_cast<unsigned>(bitmap.num_grays) - 1;
        value = (in[col] * text_detail::kFullCoverage + levels / 2) / levels;
      }
      *out++ = static_cast<std::uint8_t>(value);
    }
  }
}

}  // namespace

// Builds a Font from an opened face; the only code that writes a Font's private parts.
struct FontBuilder {
  static std::unique_ptr<Font> fromFile(const std::string& file, int index, const FontRequest& request,
                                        std::string family, std::string style, std::string* error,
                                        bool glyphsLater = false);
  static std::unique_ptr<Font> build(FT_Face face, const FontRequest& request, FontFace identity, std::string* error,
                                     bool glyphsLater);
  static void makeGlyphs(const Font& font);

 private:
  static void rasteriseGlyphs(FT_Face face, bool mono, Font& font);
  static void placeUnderline(FT_Face face, double yScale, Font& font);
};

std::unique_ptr<Font> FontBuilder::build(FT_Face face, const FontRequest& request, FontFace identity,
                                         std::string* error, bool glyphsLater) {
  const std::string name = identity.file;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    setError(error, "font file '" + name + "' holds no scalable outlines");
    return nullptr;
  }
  const double unitsPerEm = face->units_per_EM;
  const CellUnits cell = cellUnits(face);
  if (cell.ascent + cell.descent <= 0) {
    setError(error, "font file '" + name + "' has no usable ascent and descent");
    return nullptr;
  }

  auto font = std::unique_ptr<Font>(new Font());
  FontMetrics& metrics = font->metrics_;
  const double yScale = emForHeight(cell, unitsPerEm, request.height) / unitsPerEm;  // pixels per unit
  metrics.ascent = static_cast<int>(std::lround(cell.ascent * yScale));
  metrics.descent = static_cast<int>(std::lround(cell.descent * yScale));
  metrics.height = metrics.ascent + metrics.descent;
  const double xScale = widthScale(face, yScale, request.width, metrics.averageCharWidth);

  if (const char* problem = setPixelSizes(face, xScale * unitsPerEm, yScale * unitsPerEm)) {
    setError(error, "font '" + name + "' " + problem);
    return nullptr;
  }
  if (glyphsLater) {
    font->glyphsLater_ = makeGlyphs;
    font->request_ = request;
  } else {
    rasteriseGlyphs(face, request.quality == FontQuality::NonAntialiased, *font);
  }
  if (request.underline) placeUnderline(face, yScale, *font);
  font->face_ = std::move(identity);
  return font;
}

// The characters of a font made without them: the same face at the same request, made again
// with them, gives them up. Should the face have gone since, the font draws nothing. FreeType,
// opened for it, is closed again unless it was open already.
void FontBuilder::makeGlyphs(const Font& font) {
  font.glyphsLater_ = nullptr;
  const bool wasOpen = maker().freetype.isOpen();
  const std::unique_ptr<Font> whole = fromFile(font.face_.file, font.face_.index, font.request_, font.face_.family,
                                               font.face_.style, nullptr);
  if (!wasOpen) closeFontMaker();
  if (!whole) return;
  font.glyphs_ = whole->glyphs_;
  font.coverage_ = std::move(whole->coverage_);
  font.metrics_.maxCharWidth = whole->metrics_.maxCharWidth;
}

// Every single-byte character into the font's coverage maps, with its advance; the widest
// advance is the font's maxCharWidth.
//
// Grayscale anti-aliasing over fully hinted outlines (see fromFile): the hints keep stems,
// baselines and x-heights on whole pixels at these small sizes, so the text stays crisp, and the
// coverage smooths the curves and the italic slant that a one-bit rendering of these faces leaves
// ragged and broken. It also suits the game's shadowed text: the soft edge of the face blends over
// its own black shadow instead of stepping. 32 coverage steps are all a 5-bit channel can show.
// mono (NonAntialiased) asks for the one-bit look on purpose.
void FontBuilder::rasteriseGlyphs(FT_Face face, bool mono, Font& font) {
  const FT_Int32 loadFlags = mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
  const FT_Render_Mode renderMode = mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
  int maxAdvance = 0;
  for (int c = 0; c < 256; ++c) {
    Font::Glyph& glyph = font.glyphs_[c];
    const FT_UInt index = ft().FT_Get_Char_Index(face, toUnicode(static_cast<unsigned char>(c)));
    if (ft().FT_Load_Glyph(face, index, loadFlags) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    glyph.advance = std::max(0, static_cast<int>((slot->advance.x + 32) >> 6));
    maxAdvance = std::max(maxAdvance, glyph.advance);
    if (ft().FT_Render_Glyph(slot, renderMode) != 0) continue;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.buffer == nullptr) continue;
    glyph.left = slot->bitmap_left;
    glyph.top = font.metrics_.ascent - slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.offset = static_cast<std::uint32_t>(font.coverage_.size());
    font.coverage_.resize(font.coverage_.size() + bitmap.width * bitmap.rows);
    copyCoverage(bitmap, font.coverage_.data() + glyph.offset);
  }
  font.metrics_.maxCharWidth = maxAdvance;
}

// The underline rows: FreeType gives the centre of the stroke (below the baseline when negative);
// they are kept below the baseline and inside the cell, however small the font.
void FontBuilder::placeUnderline(FT_Face face, double yScale, Font& font) {
  const FontMetrics& metrics = font.metrics_;
  const double unitsPerEm = face->units_per_EM;
  const double thicknessUnits = face->underline_thickness > 0 ? face->underline_thickness : unitsPerEm / 20;
  const int thickness = std::max(1, static_cast<int>(std::lround(thicknessUnits * yScale)));
  const double centre = metrics.ascent - face->underline_position * yScale;
  int top = static_cast<int>(std::lround(centre - thickness / 2.0));
  top = std::min(top, metrics.height - thickness);
  top = std::max(top, std::min(metrics.ascent, metrics.height - 1));
  font.underlineTop_ = top;
  font.underlineThickness_ = std::min(thickness, std::max(1, metrics.height - top));
}

std::unique_ptr<Font> FontBuilder::fromFile(const std::string& file, int index, const FontRequest& request,
                                            std::string family, std::string style, std::string* error,
                                            bool glyphsLater) {
  const long long sizeAsked = std::llabs(static_cast<long long>(request.height));
  const long long widthAsked = std::llabs(static_cast<long long>(request.width));
  if (sizeAsked > kMaxPixelSize || widthAsked > kMaxPixelSize) {
    setError(error, "font size " + std::to_string(request.height) + " x " + std::to_string(request.width) +
                        " is outside 0 to " + std::to_string(kMaxPixelSize) + " pixels");
    return nullptr;
  }
  if (!openFreeType(error)) return nullptr;
  FreeTypeLibrary library;
  if (ft().FT_Init_FreeType(&library.library) != 0) {
    setError(error, "FreeType could not be initialised");
    return nullptr;
  }
  // The full TrueType bytecode interpreter, hinting in both directions; the instructions of
  // Times New Roman's metric-compatible faces were written for a rasteriser that does, and at a 14-pixel
  // em it gives visibly sharper vertical stems than the vertical-only default. Where the property is
  // unavailable FreeType keeps its default interpreter.
  FT_UInt interpreter = TT_INTERPRETER_VERSION_35;
  ft().FT_Property_Set(library.library, "truetype", "interpreter-version", &interpreter);
  FreeTypeFace face;
  if (index < 0 || ft().FT_New_Face(library.library, file.c_str(), index, &face.face) != 0) {
    setError(error, "cannot load font file '" + file + "'");
    return nullptr;
  }
  FontFace identity;
  identity.family = !family.empty() ? std::move(family) : face.face->family_name ? face.face->family_name : "";
  identity.style = !style.empty() ? std::move(style) : face.face->style_name ? face.face->style_name : "";
  identity.file = file;
  identity.index = index;
  return build(face.face, request, std::move(identity), error, glyphsLater);
}

std::unique_ptr<Font> createFontFromFile(const std::string& file, int index, const FontRequest& request,
                                         std::string* error) {
  return FontBuilder::fromFile(file, index, request, {}, {}, error);
}

std::unique_ptr<Font> createFont(const FontRequest& request, std::string* error, bool glyphsLater) {
  if (!openFontconfig(error)) return nullptr;
  FcPattern* pattern = fc().FcPatternCreate();
  if (!pattern) {
    setError(error, "out of memory while looking for font '" + request.faceName + "'");
    return nullptr;
  }
  // The name goes in as a value, never parsed as a fontconfig pattern string.
  if (!request.faceName.empty())
    fc().FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.faceName.c_str()));
  const int weight = request.weight <= 0 ? kFontWeightNormal : std::min(request.weight, 1000);
  fc().FcPatternAddInteger(pattern, FC_WEIGHT, fc().FcWeightFromOpenType(weight));
  fc().FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  fc().FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  fc().FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  fc().FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = fc().FcFontMatch(nullptr, pattern, &result);
  fc().FcPatternDestroy(pattern);

  FcChar8* file = nullptr;
  if (!match || fc().FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file) {
    if (match) fc().FcPatternDestroy(match);
    setError(error, "no font found for '" + request.faceName + "'");
    return nullptr;
  }
  int index = 0;
  fc().FcPatternGetInteger(match, FC_INDEX, 0, &index);
  const std::string path = reinterpret_cast<const char*>(file);
  std::string family, style;
  if (FcChar8* s = nullptr; fc().FcPatternGetString(match, FC_FAMILY, 0, &s) == FcResultMatch && s)
    family = reinterpret_cast<const char*>(s);
  if (FcChar8* s = nullptr; fc().FcPatternGetString(match, FC_STYLE, 0, &s) == FcResultMatch && s)
    style = reinterpret_cast<const char*>(s);
  fc().FcPatternDestroy(match);

  std::string fileError;
  auto font = FontBuilder::fromFile(path, index, request, std::move(family), std::move(style), &fileError, glyphsLater);
  if (!font) setError(error, "font for '" + request.faceName + "': " + fileError);
  return font;
}

namespace {
// Without pixels no glyph is drawn; a font made meanwhile makes its characters if one ever is.
bool glyphsAtFirstUse = false;
}  // namespace

void setGlyphsAtFirstUse(bool later) { glyphsAtFirstUse = later; }

void fontsMade() { closeFontMaker(); }

const Font* openFont(const FontRequest& request) {
  static std::vector<std::unique_ptr<Font>> kept;
  std::unique_ptr<Font> font = createFont(request, nullptr, glyphsAtFirstUse);
  if (!font) return nullptr;
  kept.push_back(std::move(font));
  // A native run can write out the fonts the game opens, for a build that has no FreeType.
  if (const char* data = std::getenv("QUORIX_FONT_DATA"); data && *data)
    FontData::appendToFile(data, request, *kept.back());
  return kept.back().get();
}

}  // namespace platform
