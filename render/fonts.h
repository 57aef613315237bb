// The four text fonts, made once at start-up and never deleted. Null when the machine has no
// face for them: their texts are then not drawn.
#pragma once
#include "platform/display.h"
#include "rules/game_state.h"

extern const platform::Font* fontBoldItalic;  // values of the information panel
extern const platform::Font* fontUnderlined;  // headings of the information panel
extern const platform::Font* fontSmall;       // labels, version, place announcements, high-score rows
extern const platform::Font* fontLarge;       // "Pause" and the other wave texts

void createFonts();
// The font a floating message names.
const platform::Font* fontFor(FontId id);
