// PalvexWebEntrance: the program the game runs on every start (as `data/PalvexWebEntrance 215
// "Quorix_is1"`) and waits for. The game needs only that it exists and ends; this one does nothing
// at all: it touches no file and opens no connection, so start-up never waits. It answers --help
// and --version as every program of the game does; the game's own arguments it leaves alone.
#include "tools/cli/options.h"

namespace {

constexpr char kUsage[] =
    "usage: PalvexWebEntrance [ANY...]\n"
    "       PalvexWebEntrance --help | --version\n"
    "The program the game runs at every start (data/PalvexWebEntrance 215 \"Quorix_is1\") and\n"
    "waits for. It does nothing and ends at once.\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (const int answer = cli::answerStandardOption(argv[i], "PalvexWebEntrance", kUsage); answer >= 0) return answer;
  return 0;
}
