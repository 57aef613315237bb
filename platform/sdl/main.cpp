// The game program: its command line, SDL up, the game's own entry point recorded into the
// replays folder, SDL down.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "journal/recording.h"
#include "journal/replays.h"
#include "journal/viewer.h"
#include "platform/clock.h"
#include "platform/sdl/backend.h"
#include "shell/main_loop.h"
#include "tools/cli/options.h"
#include "tools/game-script/dump.h"

namespace {

constexpr char kUsage[] =
    "usage: game [--help] [--version]\n"
    "       game --replay JOURNAL [--speed N] [--leave-at-end]\n"
    "Plays Quorix full screen. The game folder is the current directory: its data/ folder,\n"
    "config.ini and the high-score files are found and kept there. Every run is recorded into\n"
    "the replays/ folder of the game folder.\n"
    "  --replay JOURNAL  show the recorded run in the game's window (keys: Space pause, Right\n"
    "                    one frame, 1-5 speed 1x to 16x, N next game, Escape leave); a replay\n"
    "                    writes no settings, scores or journal\n"
    "  --speed N         with --replay: start at N times the run's speed (1, 2, 4, 8 or 16)\n"
    "  --leave-at-end    with --replay: leave when the journal ends instead of holding its\n"
    "                    last picture\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "QUORIX_FINAL_DUMP=FILE writes the game's state as it ends to FILE (JSON).\n";

// game --replay JOURNAL [--speed N] [--leave-at-end]: -1 when the command line asks for no
// replay, otherwise 2 for a mistake (said on stderr) or 0 with the options filled in.
int replayOptions(int argc, char** argv, std::string& journalPath, journal::ViewerOptions& options) {
  if (argc < 2 || std::strcmp(argv[1], "--replay") != 0) return -1;
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  journalPath = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--speed" && i + 1 < argc) {
      const int speed = std::atoi(argv[++i]);
      if (speed != 1 && speed != 2 && speed != 4 && speed != 8 && speed != 16) {
        std::fprintf(stderr, "game: --speed takes 1, 2, 4, 8 or 16\n");
        return 2;
      }
      options.speed = speed;
    } else if (arg == "--leave-at-end") {
      options.leaveAtEnd = true;
    } else {
      std::fprintf(stderr, "game: unexpected argument '%s'\n", arg.c_str());
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  return 0;
}

// The state dump of game-script, as the game ends: what its replay must reach.
void writeFinalDump(uint32_t now) {
  const char* path = std::getenv("QUORIX_FINAL_DUMP");
  if (!path || !*path) return;
  std::ofstream file(path, std::ios::binary);
  file << dumpState(now) << "\n";
  if (!file) std::fprintf(stderr, "Quorix: cannot write the final state to %s\n", path);
}

// A hang-up (the session ending, the terminal closed) ends the game as SIGTERM does: SDL's own
// handler of SIGTERM only notes it, and the next look at the queue turns it into a request to close
// the window, which saves what the game keeps. Left alone when the game was started to ignore it.
void endOnHangUp() {
  struct sigaction current {};
  if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = [](int) {
    const int saved = errno;
    kill(getpid(), SIGTERM);
    errno = saved;
  };
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int box = sdl::runMessageBoxProcess(); box >= 0) return box;
  std::string replayPath;
  journal::ViewerOptions viewer;
  const int replay = replayOptions(argc, argv, replayPath, viewer);
  if (replay > 0) return replay;
  if (replay < 0)
    if (const int answer = cli::answerCommandLine(argc, argv, "game", kUsage); answer >= 0) return answer;
  // Without video the game still starts far enough to say why it cannot run (createWindow does).
  // The window's class names the desktop entry (its StartupWMClass), so docks group it there.
  setenv("SDL_VIDEO_X11_WMCLASS", "quorix", 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", "quorix", 0);
  // The game reads keys, never composed text, so SDL's X11 input method need not parse the
  // locale's whole table of compose sequences (some 0.4 MB kept for the whole run); the programs
  // the game starts get the player's own setting back.
  const bool composeUnset = getenv("XCOMPOSEFILE") == nullptr;
  if (composeUnset) setenv("XCOMPOSEFILE", "/dev/null", 1);
  SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  if (composeUnset) unsetenv("XCOMPOSEFILE");
  endOnHangUp();
  if (replay == 0) {
    const int status = journal::viewJournal(replayPath, viewer);
    if (status == 0) writeFinalDump(seam::lastTick());
    SDL_Quit();
    return status;
  }
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) sdl::showMessageBoxesApart({self.string()});
  // A folder that cannot take the journal (read only, full) has said so in one line; the game
  // plays on unrecorded.
  std::unique_ptr<journal::Writer> writer = journal::startRun();
  std::unique_ptr<journal::Recording> recording;
  if (writer) recording = std::make_unique<journal::Recording>(*writer);
  sdl::tellSettingsProblemsOnScreen();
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
