/*
 * Builds the menu pictures from tables of screen positions and words, pairing the painted art with
 * the piece of background it will cover. Words on one page share a font size, found by shrinking
 * until the words fit, so the sizes are settled before any item is painted. The value words then
 * take their baseline from the capital height of the page items, which lines them up with the item
 * in the same row. Item pictures stack two states vertically, while titles are opaque plates that
 * already include their background.
 */
#include "menus.h"

#include <cmath>

#include "lettering.h"
#include "scene.h"
#include "theme.h"

namespace assetgen::art {

using namespace gfx;

namespace {

// Where a picture stands on screen and what it says.
struct Placement {
  const char* file;
  const char* text;  // '\n' splits two lines
  int x, y, w, h;
  Key key;
};

// Menu items (two states each), by page.
const Placement kMainItems[] = {
    {"Newgame.bmp", "New game", 365, 210, 190, 54, Key::White},
    {"Options.bmp", "Options", 364, 254, 150, 59, Key::White},
    {"Highscores.bmp", "Highscores", 360, 299, 216, 67, Key::White},
    {"Exit.bmp", "Exit", 353, 345, 118, 65, Key::White},
};
const Placement kPageItems[] = {
    {"Difficulty.bmp", "Difficulty", 329, 180, 179, 52, Key::White},
    {"ShowFps.bmp", "Show FPS", 326, 233, 181, 59, Key::Blue},
    {"MusicItem.bmp", "Music", 329, 291, 130, 49, Key::Blue},
    {"Type.bmp", "Type", 329, 236, 111, 60, Key::Blue},
};
const Placement kReturn = {"Return.bmp", "Return", 309, 501, 293, 63, Key::White};
const Placement kTitles[] = {
    {"Menu.bmp", "Menu", 366, 106, 196, 60, Key::None},
    {"HiscoreMenu.bmp", "Highscores", 331, 97, 261, 66, Key::None},
    {"OptionsMenu.bmp", "Options", 346, 91, 215, 79, Key::None},
};
// Value pictures, with the item whose row they stand in (for the baseline).
struct ValuePlacement {
  Placement p;
  // Screen y of the middle of the item's picture, rounded down: Difficulty gives 180 + 52 / 2 =
  // 206 and Show FPS gives 233 + 59 / 2 = 262. It has to follow when an item in kPageItems moves.
  int itemCentreY;
};
const ValuePlacement kValues[] = {
    {{"easy.bmp", "easy", 517, 197, 59, 27, Key::Red}, 206},
    {{"normal.bmp", "normal", 509, 192, 91, 27, Key::Red}, 206},
    {{"hard.bmp", "hard", 524, 193, 57, 27, Key::Red}, 206},
    {{"superhard.bmp", "Super\nhard", 520, 187, 66, 45, Key::Red}, 206},
    {{"megahard.bmp", "Mega\nhard", 525, 187, 60, 44, Key::Blue}, 206},
    {{"yes.bmp", "yes", 530, 255, 45, 28, Key::Blue}, 262},
    {{"no.bmp", "no", 535, 255, 33, 21, Key::Blue}, 262},
    {{"cd.bmp", "CD", 530, 302, 47, 30, Key::Blue}, 315},
    {{"Midi.bmp", "MIDI", 518, 302, 76, 30, Key::Blue}, 315},
    {{"local.bmp", "local", 512, 251, 66, 29, Key::Blue}, 266},
    {{"Internet.bmp", "Internet", 512, 251, 89, 29, Key::Blue}, 266},
};

// Room the outline and shadow take around the ink.
int inkReach(const LetterStyle& s) {
  // Counts one sigma of shadow blur where paintText pads by three, and leaves out the glow, so the
  // faint tails rely on the clip fade. Gold at size 32 gives ceil(1.45 + 2 + 1.33) = 5.
  return int(std::ceil(s.outlineWidth + std::max(s.shadowDx, s.shadowDy) + s.shadowSigma));
}

struct Fit {
  float size;
  TextMask text;
};

// The largest size up to maxSize at which the text fits w x h with the style's reach.
Fit fitText(const Font& f, const std::string& text, float maxSize, int w, int h, int margin) {
  // The reach is worked out again at each step because the style shrinks with the size. The search
  // stops at 8 even if the text still does not fit, so a caller can get a mask larger than its
  // box.
  for (float size = maxSize;; size -= 0.5f) {
    TextMask t = f.render(text, size);
    int reach = inkReach(goldStyle(size)) + margin;
    if ((t.mask.width() + 2 * reach <= w && t.mask.height() + 2 * reach <= h) || size <= 8) return {size, t};
  }
}

Canvas backdropFor(const Canvas& bg, const Placement& p, int states) {
  Canvas b(p.w, p.h * states);
  // The same piece of background is repeated for each state, since both states appear at the same
  // place on screen.
  for (int s = 0; s < states; ++s) b.drawOver(bg.crop(p.x, p.y, p.w, p.h), 0, p.h * s);
  return b;
}

// A two-state item word with its ink left edge at screen x textX (or centred when textX < 0).
MenuPicture itemPicture(const Font& f, const Canvas& bg, const Placement& p, float size, int textX) {
  MenuPicture pic{p.file, Canvas(p.w, p.h * 2), backdropFor(bg, p, 2), p.key};
  TextMask t = f.render(p.text, size);
  float cap = f.capHeight(size);
  // Turns the shared screen column into a position inside this picture: New game starts at 373 -
  // 365 = 8 and Exit at 373 - 353 = 20, so the words align on screen.
  int x = textX < 0 ? (p.w - t.mask.width()) / 2 : textX - p.x;
  // Centres the capitals, not the whole ink, so descenders do not lift a word. With a height of 54
  // and capitals of 24 the baseline is 39 and the capitals span 15 to 39.
  int baseline = int(std::lround(p.h * 0.5f + cap * 0.5f));
  for (int state = 0; state < 2; ++state) {
    // Painting on a separate layer keeps the glow of one state from running into the other half.
    Canvas layer(p.w, p.h);
    Rect clip{0, 0, float(p.w), float(p.h)};
    paintText(layer, t, cap, x, baseline, state ? goldHighlightStyle(size) : goldStyle(size), &clip);
    pic.art.drawOver(layer, 0, p.h * state);
  }
  return pic;
}

// The common size at which every item of a page fits its picture.
float pageSize(const Font& f, std::initializer_list<const Placement*> items, float maxSize, int textX) {
  float size = maxSize;
  for (const Placement* p : items) {
    // fitText reserves the reach on both sides, but the left one may lie before textX, so one
    // reach is added back. At size 36, New game has 365 + 190 - 373 + 6 = 188.
    int avail = textX < 0 ? p->w : p->x + p->w - textX + inkReach(goldStyle(size));
    // The search resumes from the size reached so far, so a later item can lower the common size
    // but not raise it.
    size = std::min(size, fitText(f, p->text, size, avail, p->h, 3).size);
  }
  return size;
}

MenuPicture titlePicture(const Font& f, const Canvas& bg, const Placement& p) {
  MenuPicture pic{p.file, Canvas(p.w, p.h), bg.crop(p.x, p.y, p.w, p.h), Key::None};
  Canvas& c = pic.art;
  // The background goes in first because the glass mixes in some of what is already on the canvas.
  c.drawOver(pic.backdrop, 0, 0);
  Rect outer{1, 1, float(p.w - 1), float(p.h - 1)};
  Rect inner{6, 6, float(p.w - 6), float(p.h - 6)};
  paintGlass(c, inner, 7, hex(0x04061a), 0.15f);
  paintFrame(c, outer, 11, inner, 7);
  Fit fit = fitText(f, p.text, 46, p.w - 26, p.h - 12, 2);
  float cap = f.capHeight(fit.size);
  LetterStyle s = goldStyle(fit.size);
  s.glow = hex(0x3c78ff);
  s.glowSigma = 5;
  s.glowStrength = 0.45f;
  s.sheen = 0.25f;
  // Clipping to the inner edge makes the glow fade out before it reaches the gold frame.
  Rect clip = inner;
  int x = (p.w - fit.text.mask.width()) / 2;
  int baseline = int(std::lround(p.h * 0.5f + cap * 0.5f));
  paintText(c, fit.text, cap, x, baseline, s, &clip);
  return pic;
}

MenuPicture valuePicture(const Font& f, const Canvas& bg, const ValuePlacement& v, float itemCap) {
  const Placement& p = v.p;
  MenuPicture pic{p.file, Canvas(p.w, p.h), backdropFor(bg, p, 1), p.key};
  std::string text = p.text;
  size_t nl = text.find('\n');
  if (nl == std::string::npos) {
    Fit fit = fitText(f, text, 24, p.w, p.h, 1);
    float cap = f.capHeight(fit.size);
    LetterStyle s = silverStyle(fit.size);
    // On the baseline of the item word when it fits, else centred in the picture.
    int itemBaseline = int(std::lround(v.itemCentreY + itemCap * 0.5f)) - p.y;
    // Works from the top of the ink so that the clamp below can keep the whole word, with its
    // reach, inside the picture.
    int inkTop = itemBaseline - int(std::lround(fit.text.baseline));
    int reach = inkReach(s);
    int lo = reach, hi = p.h - reach - fit.text.mask.height();
    // When the word is too tall, hi falls below lo; the max keeps the clamp range valid and pins
    // the word to the upper limit.
    int top = std::clamp(inkTop, lo, std::max(lo, hi));
    int x = (p.w - fit.text.mask.width()) / 2;
    Rect clip{0, 0, float(p.w), float(p.h)};
    paintText(pic.art, fit.text, cap, x, top + int(std::lround(fit.text.baseline)), s, &clip);
    return pic;
  }
  std::string a = text.substr(0, nl), b = text.substr(nl + 1);
  // Two lines: the size at which both fit half the height each.
  float size = 20;
  // Both lines share one size, and as in fitText the search ends at 8 whether or not they fit.
  for (; size > 8; size -= 0.5f) {
    TextMask ta = f.render(a, size), tb = f.render(b, size);
    int reach = inkReach(silverStyle(size)) + 1;
    float line = size * 0.95f;
    float cap = f.capHeight(size);
    bool fitsW = std::max(ta.mask.width(), tb.mask.width()) + 2 * reach <= p.w;
    // First baseline to second, plus the capitals above and an allowance for descenders below: at
    // size 20 that is 19 + cap + 4.4.
    float inkH = line + cap + size * 0.22f;
    if (fitsW && inkH + 2 * reach <= p.h) break;
  }
  TextMask ta = f.render(a, size), tb = f.render(b, size);
  float cap = f.capHeight(size), line = size * 0.95f;
  float inkH = line + cap + size * 0.22f;
  int base1 = int(std::lround((p.h - inkH) * 0.5f + cap));
  int base2 = int(std::lround(base1 + line));
  LetterStyle s = silverStyle(size);
  Rect clip{0, 0, float(p.w), float(p.h)};
  paintText(pic.art, ta, cap, (p.w - ta.mask.width()) / 2, base1, s, &clip);
  paintText(pic.art, tb, cap, (p.w - tb.mask.width()) / 2, base2, s, &clip);
  return pic;
}

}  // namespace

std::vector<MenuPicture> menuPictures(const Font& f, const Canvas& bg) {
  std::vector<MenuPicture> out;
  const int mainX = 373, pageX = 337;
  float mainSize = pageSize(f, {&kMainItems[0], &kMainItems[1], &kMainItems[2], &kMainItems[3]}, 36, mainX);
  for (const Placement& p : kMainItems) out.push_back(itemPicture(f, bg, p, mainSize, mainX));
  float itemSize = pageSize(f, {&kPageItems[0], &kPageItems[1], &kPageItems[2], &kPageItems[3]}, 31, pageX);
  for (const Placement& p : kPageItems) out.push_back(itemPicture(f, bg, p, itemSize, pageX));
  // A negative textX centres the word; Return borrows the page size without taking part in finding
  // it.
  out.push_back(itemPicture(f, bg, kReturn, itemSize, -1));
  for (const Placement& p : kTitles) out.push_back(titlePicture(f, bg, p));
  for (const ValuePlacement& v : kValues) out.push_back(valuePicture(f, bg, v, f.capHeight(itemSize)));
  return out;
}

}  // namespace assetgen::art
