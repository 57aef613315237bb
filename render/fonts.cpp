// Until text is drawn there are no fonts to make.
#include "render/fonts.h"

void createFonts() {}
