// The "night glass" look: shared colours and the screen places the background
// frames around (where the game draws its digits, panels and buttons).
#pragma once
#include "canvas.h"
#include "shapes.h"

namespace assetgen::art {

using gfx::Color;
using gfx::hex;
using gfx::Rect;

// Palette.
inline constexpr Color kSkyTop = hex(0x0b1030);
inline constexpr Color kSkyBottom = hex(0x020309);
inline constexpr Color kGoldLight = hex(0xf4dc8a);
inline constexpr Color kGold = hex(0xd8b24a);
inline constexpr Color kGoldDark = hex(0x8a6a1e);
inline constexpr Color kGlass = hex(0x070b1e);       // well and window interiors
inline constexpr Color kPanelGlass = hex(0x080b1c);  // text panels, darker so grey text reads
inline constexpr Color kMetalLight = hex(0x4a5570);
inline constexpr Color kMetal = hex(0x262d42);
inline constexpr Color kMetalDark = hex(0x0e111c);

// Gem colours 0-5 and the punishment slate 6.
inline constexpr Color kGemBase[7] = {hex(0xd01a36), hex(0xe8781c), hex(0xf2c935), hex(0x1fb157),
                                      hex(0x2a5ee0), hex(0x9a44d6), hex(0x6c7282)};

// Screen layout (pixel edges, x1/y1 exclusive).
inline constexpr int kWellX = 307, kWellY = 56, kWellW = 300, kWellH = 510;
inline constexpr int kHeaderBottom = 34;  // the strip y 0-33 is repainted over new pieces
inline constexpr Rect kWellFrame{298, 0, 616, 575};
inline constexpr Rect kStatusPanel{64, 94, 226, 222};    // SCORE and LEVEL
inline constexpr Rect kScoreWindow{79, 125, 211, 166};   // six digits from (85, 130)
inline constexpr Rect kLevelWindow{154, 178, 206, 215};  // two digits from (160, 180)
inline constexpr Rect kNextWindow{63, 323, 208, 468};    // centred on (135, 395)
inline constexpr Rect kClockWindow{638, 42, 752, 86};    // HH:MM from (650, 50)
inline constexpr Rect kGaugeWindow{620, 120, 795, 259};
inline constexpr Rect kGameInfoPanel{620, 308, 795, 418};
inline constexpr Rect kMusicInfoPanel{620, 435, 795, 563};
inline constexpr Rect kBarGroove{641, 252, 772, 260};                                // bar 127 x 4 at (643, 254)
inline constexpr Rect kGaugeRail{647, 129, 774, 134};                                // marker centre runs x 655-765
inline constexpr int kRailTickX0 = 655, kRailTickStep = 11, kRailPlainColumn = 704;  // a column between ticks

// Loading-bar slot of the title picture.
inline constexpr Rect kLoadingSlot{485, 552, 763, 565};

}  // namespace assetgen::art
