// The game program: SDL up, the game's own entry point, SDL down.
#include <SDL.h>

#include "shell/main_loop.h"

int main(int, char**) {
  // Without video the game still starts far enough to say why it cannot run (createWindow does).
  SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  const int exitCode = WinMain(1);
  SDL_Quit();
  return exitCode;
}
