// The twelve sound effects of data/, each made by one recipe. Synthesised ones
// live in effects.cpp, spoken ones (espeak-ng shaped here) in voices.cpp.
#pragma once
#include <string>
#include <vector>

#include "audio/dsp.h"

namespace assetgen::audio {

struct EffectRecipe {
  const char* file;  // name inside data/, exact case
  Sound (*make)();
};

// In the game's loading order.
const std::vector<EffectRecipe>& effectRecipes();

Sound makeBoxHit();
Sound makeNextLevel();
Sound makeBoom();
Sound makeMenuTick();
Sound makeExplosion();
Sound makeYes();
Sound makeMenuClick();
Sound makeExcellent();
Sound makeGreat();
Sound makeWow();
Sound makeLaugh();
Sound makeGameOver();

}  // namespace assetgen::audio
