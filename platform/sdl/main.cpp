// The game program: its command line, SDL up, the game's own entry point recorded into the
// replays folder, SDL down.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "journal/recording.h"
#include "journal/replays.h"
#include "platform/clock.h"
#include "platform/sdl/backend.h"
#include "shell/main_loop.h"
#include "tools/cli/options.h"
#include "tools/game-script/dump.h"

namespace {

constexpr char kUsage[] =
    "usage: game [--help] [--version]\n"
    "Plays Quorix full screen. The game folder is the current directory: its data/ folder,\n"
    "config.ini and the high-score files are found and kept there.\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "Every run is recorded into the replays/ folder of the game folder.\n"
    "QUORIX_FINAL_DUMP=FILE writes the game's state as it ends to FILE (JSON).\n";

// The state dump of game-script, as the game ends: what its replay must reach.
void writeFinalDump(uint32_t now) {
  const char* path = std::getenv("QUORIX_FINAL_DUMP");
  if (!path || !*path) return;
  std::ofstream file(path, std::ios::binary);
  file << dumpState(now) << "\n";
  if (!file) std::fprintf(stderr, "Quorix: cannot write the final state to %s\n", path);
}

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
  // A folder that cannot take the journal (read only, full) has said so in one line; the game
  // plays on unrecorded.
  std::unique_ptr<journal::Writer> writer = journal::startRun();
  std::unique_ptr<journal::Recording> recording;
  if (writer) recording = std::make_unique<journal::Recording>(*writer);
  const int exitCode = WinMain(1);
  writeFinalDump(recording ? recording->finish(true, exitCode) : platform::tickCount());
  recording.reset();
  if (writer && sdl::windowNeverMade()) {
    // Nothing was played: the run leaves no journal (nor the folder it made for it).
    writer->close();
    std::filesystem::remove(writer->path(), error);
    std::filesystem::remove(journal::kReplaysFolder, error);  // only when empty
    writer.reset();
  }
  journal::finishRun(std::move(writer));
  SDL_Quit();
  // A game that never had a window to show did not run, whatever the game itself answered.
  return sdl::windowNeverMade() ? 1 : exitCode;
}
