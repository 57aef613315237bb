// The game program: its command line, SDL up, the game's own entry point, SDL down.
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/sdl/backend.h"
#include "shell/main_loop.h"
#include "tools/cli/options.h"

namespace {

constexpr char kUsage[] =
    "usage: game [--help] [--version]\n"
    "Plays Quorix full screen. The game folder is the current directory: its data/ folder,\n"
    "config.ini and the high-score files are found and kept there.\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  if (const int box = sdl::runMessageBoxProcess(); box >= 0) return box;
  if (const int answer = cli::answerCommandLine(argc, argv, "game", kUsage); answer >= 0) return answer;
  // Without video the game still starts far enough to say why it cannot run (createWindow does).
  // The window's class names the desktop entry (its StartupWMClass), so docks group it there.
  setenv("SDL_VIDEO_X11_WMCLASS", "quorix", 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", "quorix", 0);
  SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) sdl::showMessageBoxesApart({self.string()});
  const int exitCode = WinMain(1);
  SDL_Quit();
  // A game that never had a window to show did not run, whatever the game itself answered.
  return sdl::windowNeverMade() ? 1 : exitCode;
}
