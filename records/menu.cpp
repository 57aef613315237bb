#include "records/menu.h"

const MenuItem menuItems[menuItemTotal] = {
    {MainMenu, 0, "data\\Newgame.bmp", {365, 210, 555, 264}},
    {MainMenu, 1, "data\\Options.bmp", {364, 254, 514, 313}},
    {MainMenu, 2, "data\\Highscores.bmp", {360, 299, 576, 366}},
    {MainMenu, 3, "data\\Exit.bmp", {353, 345, 471, 410}},
    {HighScoresPage, 0, "data\\Difficulty.bmp", {329, 180, 508, 232}},
    {HighScoresPage, 1, "data\\Type.bmp", {329, 236, 440, 296}},
    {HighScoresPage, 2, "data\\Return.bmp", {309, 501, 602, 564}},
    {OptionsPage, 0, "data\\Difficulty.bmp", {329, 180, 508, 232}},
    {OptionsPage, 1, "data\\ShowFps.bmp", {326, 233, 507, 292}},
    {OptionsPage, 2, "data\\MusicItem.bmp", {329, 291, 459, 340}},
    {OptionsPage, 3, "data\\Return.bmp", {309, 501, 602, 564}},
};

const int32_t menuPageItemCounts[3] = {4, 3, 4};

const HitRect previousButtonRect{645, 530, 671, 556};
const HitRect nextButtonRect{725, 530, 751, 556};
const HitRect stopPlayButtonRect{685, 530, 711, 556};

MenuState menu;

const MenuItem* pageItems(MenuPage page) {
  static const int firstItem[3] = {0, 4, 7};
  return &menuItems[firstItem[page]];
}
