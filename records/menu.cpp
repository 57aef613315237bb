/*
 * Places the music buttons, each 27 pixels square counting both edges.
 */
#include "records/menu.h"

const HitRect previousButtonRect{645, 530, 671, 556};
const HitRect nextButtonRect{725, 530, 751, 556};
const HitRect stopPlayButtonRect{685, 530, 711, 556};

MenuState menu;
