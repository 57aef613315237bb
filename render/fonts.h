// The four text fonts, made once at start-up and never deleted.
#pragma once

void createFonts();
