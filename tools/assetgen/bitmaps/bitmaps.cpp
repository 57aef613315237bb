// generateBitmaps: paints every picture of the game folder and the launcher's
// resources, in a fixed order, and writes them. The background is painted
// first: the pictures that stand on it are drawn over the part they cover.
#include <map>
#include <stdexcept>
#include <string>

#include "assetgen.h"
#include "font.h"
#include "gems.h"
#include "image8.h"
#include "launcher_art.h"
#include "menus.h"
#include "scene.h"
#include "sprites.h"
#include "theme.h"
#include "writers.h"

namespace assetgen {

using namespace gfx;

namespace {

// Every bitmap of data/ with its full file size (two-state pictures count both
// states) and its transparent colour.
struct BitmapEntry {
  // Also the key under which paintSprites files the picture, so the spelling must match there
  // exactly, capitals included.
  const char* file;
  // The size the finished art must have. It is compared and never used for scaling; a 26 by 52
  // button is two 26 by 26 states.
  int w, h;
  Key key;
};
// The loop in generateBitmaps follows this table, so a picture that is painted but not listed here
// is not written.
const BitmapEntry kBitmaps[] = {
    {"loading.bmp", 278, 13, Key::None},
    {"Exit.bmp", 118, 130, Key::White},
    {"Blocks.bmp", 210, 30, Key::Black},
    {"Blend.bmp", 180, 210, Key::Black},
    {"Digits1.bmp", 198, 56, Key::Red},
    {"balls.bmp", 63, 180, Key::White},
    {"Cursor.bmp", 440, 40, Key::Red},
    {"BombAnim.bmp", 900, 90, Key::Blue},
    {"button1.bmp", 26, 52, Key::None},
    {"button2.bmp", 26, 52, Key::None},
    {"button3.bmp", 26, 52, Key::None},
    {"button4.bmp", 26, 52, Key::None},
    {"Menu.bmp", 196, 60, Key::None},
    {"HiscoreMenu.bmp", 261, 66, Key::None},
    {"OptionsMenu.bmp", 215, 79, Key::None},
    {"Newgame.bmp", 190, 108, Key::White},
    {"ShowFps.bmp", 181, 118, Key::Blue},
    {"Options.bmp", 150, 118, Key::White},
    {"Highscores.bmp", 216, 134, Key::White},
    {"MusicItem.bmp", 130, 98, Key::Blue},
    {"cd.bmp", 47, 30, Key::Blue},
    {"Midi.bmp", 76, 30, Key::Blue},
    {"easy.bmp", 59, 27, Key::Red},
    {"normal.bmp", 91, 27, Key::Red},
    {"hard.bmp", 57, 27, Key::Red},
    {"superhard.bmp", 66, 45, Key::Red},
    {"megahard.bmp", 60, 44, Key::Blue},
    {"yes.bmp", 45, 28, Key::Blue},
    {"no.bmp", 33, 21, Key::Blue},
    {"Type.bmp", 111, 120, Key::Blue},
    {"local.bmp", 66, 29, Key::Blue},
    {"Internet.bmp", 89, 29, Key::Blue},
    {"Difficulty.bmp", 179, 104, Key::White},
    {"Return.bmp", 293, 126, Key::White},
    {"Stat.bmp", 127, 4, Key::None},
    {"cur.bmp", 30, 30, Key::Black},
    {"curBmp1.bmp", 86, 102, Key::None},
    {"curBmp2.bmp", 78, 88, Key::None},
};

// The pictures drawn on screen at fixed places stand on the background there;
// moving sprites stand on the tone of what they usually cross.
struct Painted {
  // Art may be partly transparent; keyedImage receives it with the backdrop, the key colour and
  // the threshold. The backdrops built here have the same size as their art.
  Canvas art;
  Canvas backdrop;
  float threshold;
};

// A flat, fully opaque canvas, because the filling constructor sets alpha to 1; an empty colour
// gives opaque black.
Canvas tone(int w, int h, Color c) { return Canvas(w, h, c); }

// Collects each picture under its file name. The background must be finished before this runs,
// since the buttons, gauges, marker rail and menus all take pixels from it.
std::map<std::string, Painted> paintSprites(const Font& serif, const Canvas& bg) {
  std::map<std::string, Painted> p;
  const Color wellTone = art::kGlass * 1.1f, panelTone = hex(0x04060e);
  p["loading.bmp"] = {art::loadingArt(), tone(278, 13, {}), 0};
  p["Blocks.bmp"] = {art::blocksArt(), tone(210, 30, wellTone), 0.3f};
  p["Blend.bmp"] = {art::blendArt(), tone(180, 210, wellTone), 0.3f};
  p["Digits1.bmp"] = {art::digitsArt(serif), tone(198, 56, panelTone), 0.12f};
  p["balls.bmp"] = {art::ballsArt(), tone(63, 180, hex(0x0a0e22)), 0.16f};
  p["Cursor.bmp"] = {art::cursorArt(), tone(440, 40, hex(0x0a0e22)), 0.3f};
  p["BombAnim.bmp"] = {art::bombArt(), tone(900, 90, wellTone), 0.12f};
  const struct {
    const char* file;
    art::ButtonSymbol sym;
    int x;
  } buttons[] = {{"button1.bmp", art::ButtonSymbol::Previous, 645},
                 {"button2.bmp", art::ButtonSymbol::Next, 725},
                 {"button3.bmp", art::ButtonSymbol::Stop, 685},
                 {"button4.bmp", art::ButtonSymbol::Play, 685}};
  // Each button is painted onto the piece of background it covers, so the backdrop is plain black.
  // Stop and Play share x = 685 and thus get the same piece.
  for (const auto& b : buttons) p[b.file] = {art::buttonArt(b.sym, bg.crop(b.x, 530, 26, 26)), tone(26, 52, {}), 0};
  p["Stat.bmp"] = {art::statArt(), tone(127, 4, {}), 0};
  // The marker slides along the rail: it stands on the rail without its ticks,
  // which one tick-free column of the gauge repeated gives.
  Canvas rail(30, 30);
  // Only y varies in the source: rows 120 to 149 of a single column are spread across all 30
  // columns. The reads are not bounds-checked, so the background must reach that far.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) rail.at(x, y) = bg.at(art::kRailPlainColumn, 120 + y);
  p["cur.bmp"] = {art::markerArt(), rail, 0.1f};
  p["curBmp1.bmp"] = {art::gaugeLowArt(serif, bg.crop(620, 136, 86, 102)), tone(86, 102, {}), 0};
  p["curBmp2.bmp"] = {art::gaugeHighArt(serif, bg.crop(716, 143, 78, 88)), tone(78, 88, {}), 0};
  // The canvases are moved out because nothing reads them here again; m.file is left untouched and
  // still names the entry.
  for (art::MenuPicture& m : art::menuPictures(serif, bg)) p[m.file] = {std::move(m.art), std::move(m.backdrop), 0.05f};
  return p;
}

}  // namespace

// Files are written as the work proceeds, so an exception leaves the earlier ones on disk. The
// three JPEGs are already out before the table is checked.
void generateBitmaps(const std::filesystem::path& dataDir, const std::filesystem::path& resourceDir) {
  Font serif(serifBoldFont());
  Canvas bg = art::backgroundArt(serif);

  writeFile(dataDir / "titlenew.jpg", encodeJpeg(toImage8(art::titleArt(serif), 2), 92));
  writeFile(dataDir / "resurs.jpg", encodeJpeg(toImage8(bg, 1), 92));
  writeFile(dataDir / "thank.jpg", encodeJpeg(toImage8(art::farewellArt(serif), 3), 92));

  std::map<std::string, Painted> painted = paintSprites(serif, bg);
  for (const BitmapEntry& e : kBitmaps) {
    // Looking up with find reports a missing painter by name, where the map's [] would quietly
    // insert an empty picture.
    auto it = painted.find(e.file);
    if (it == painted.end()) throw std::logic_error(std::string("no painter for ") + e.file);
    const Painted& p = it->second;
    // Catches art that has drifted from the table before a file of the wrong size is written.
    if (p.art.width() != e.w || p.art.height() != e.h)
      throw std::logic_error(std::string("wrong picture size for ") + e.file);
    writeFile(dataDir / e.file, encodeBmp24(keyedImage(p.art, p.backdrop, e.key, p.threshold)));
  }

  // The banner is flattened onto opaque black first, then reduced to 565 colours, and only then
  // quantised, so the palette is chosen from the already reduced colours.
  Image8 banner = toImage565(art::bannerArt(serif).over(tone(200, 50, {})));
  art::Indexed indexed = art::quantise(banner);
  writeFile(resourceDir / "banner.bmp", encodeBmp8(200, 50, indexed.indices, indexed.palette));
  // Each icon is drawn anew for its size instead of being scaled from a larger one; four sizes of
  // two icons give eight files.
  for (int size : {16, 32, 48, 256}) {
    const std::string n = std::to_string(size);
    writeFile(resourceDir / ("game-icon-" + n + ".png"), encodePng(size, size, art::rgbaBytes(art::gameIcon(size))));
    writeFile(resourceDir / ("launcher-icon-" + n + ".png"),
              encodePng(size, size, art::rgbaBytes(art::launcherIcon(size))));
  }
}

}  // namespace assetgen
