// The menu pictures: page titles on dark plates, the two-state item words and
// the value words, each drawn over the part of the background it covers.
#pragma once
#include <string>
#include <vector>

#include "canvas.h"
#include "font.h"
#include "image8.h"

namespace assetgen::art {

struct MenuPicture {
  std::string file;
  gfx::Canvas art;       // what is painted (transparent elsewhere for keyed pictures)
  gfx::Canvas backdrop;  // the background under it on screen
  gfx::Key key;
};

// Every menu picture, with the backgrounds cut from the play-screen background.
std::vector<MenuPicture> menuPictures(const gfx::Font& serif, const gfx::Canvas& background);

}  // namespace assetgen::art
