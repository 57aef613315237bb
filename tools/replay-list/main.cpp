// replay-list [FOLDER]: lists the journals of a replays folder (default: replays), the one with
// the best game first, each with its best game's score, difficulty, name and end. Each journal
// is replayed headless to learn its games (journal::verifyJournal), from the game folder it is
// started in, as "quorix replay" does; what the replays found is kept in the folder's cache
// (journal::VerifiedCache), so the next listing replays only new or changed journals.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/replays.h"
#include "journal/verify.h"
#include "rules/game_state.h"
#include "tools/cli/options.h"

namespace {

constexpr char kUsage[] =
    "usage: replay-list [FOLDER]\n"
    "Lists the recorded runs in FOLDER (default: replays), best games first.\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// A replay of an hour of play takes well under a second; this only bounds a broken journal.
constexpr double kSecondsPerJournal = 60;

struct Listed {
  journal::ReplayFile file;
  bool refused = false;
  std::string why;
  bool complete = false;
  std::vector<journal::FinishedGame> games;
  int best = -1;  // index into games
};

std::string printable(const std::string& bytes) {
  std::string s;
  for (char c : bytes) s += (c >= 0x20 && c < 0x7f) ? c : '?';
  return s;
}

std::string when(int64_t seconds) {
  std::time_t t = std::time_t(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return "?";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

const char* difficultyName(int difficulty) {
  return difficulty >= 0 && difficulty < difficultyCount ? difficultyTable[difficulty].name : "?";
}

// Best first: a journal's best game by score, then the later run; journals without a finished
// game after them, newest first; refused ones last.
bool before(const Listed& a, const Listed& b) {
  auto rank = [](const Listed& l) { return l.refused ? 2 : l.best < 0 ? 1 : 0; };
  if (rank(a) != rank(b)) return rank(a) < rank(b);
  if (a.best >= 0 && a.games[a.best].score != b.games[b.best].score)
    return a.games[a.best].score > b.games[b.best].score;
  return a.file.name > b.file.name;
}

// Every journal in the folder, verified (or as the cache remembers it), best games first.
std::vector<Listed> listReplays(const std::string& folder) {
  std::vector<Listed> listed;
  const auto verify = [](const std::vector<uint8_t>& bytes) {
    return journal::verifyJournal(bytes.data(), bytes.size(), kSecondsPerJournal);
  };
  for (journal::VerifiedReplay& v : journal::verifyReplays(folder, verify)) {
    Listed l;
    l.file = std::move(v.file);
    l.refused = !v.result.ok;
    l.why = std::move(v.result.error);
    l.complete = v.result.ok && v.result.complete;
    l.games = std::move(v.result.games);
    for (size_t g = 0; g < l.games.size(); ++g)
      if (l.best < 0 || l.games[g].score > l.games[size_t(l.best)].score) l.best = int(g);
    listed.push_back(std::move(l));
  }
  std::stable_sort(listed.begin(), listed.end(), before);
  return listed;
}

// What a row says after its replay's name: refused and why, no game, more games, cut short.
std::string noteOf(const Listed& l) {
  std::string note;
  if (l.refused) {
    note = "cannot be played back: " + l.why;
  } else if (l.best < 0) {
    note = "no game finished";
  } else if (l.games.size() > 1) {
    note = "and " + std::to_string(l.games.size() - 1) + " more game" + (l.games.size() > 2 ? "s" : "");
  }
  if (!l.refused && !l.complete) note += std::string(note.empty() ? "" : "; ") + "ends early";
  return note;
}

void printRow(const Listed& l) {
  if (l.best >= 0) {
    const journal::FinishedGame& g = l.games[size_t(l.best)];
    std::printf("  %7d  %-10s  %-12s  %-16s  %s", g.score, difficultyName(g.difficulty), printable(g.name).c_str(),
                when(g.endedAt).c_str(), l.file.name.c_str());
  } else {
    std::printf("  %7s  %-10s  %-12s  %-16s  %s", "-", "", "", "", l.file.name.c_str());
  }
  const std::string note = noteOf(l);
  std::printf("%s\n", note.empty() ? "" : ("  (" + note + ")").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = journal::kReplaysFolder;
  int named = 0;
  for (int i = 1; i < argc; ++i) {
    if (const int answer = cli::answerStandardOption(argv[i], "replay-list", kUsage); answer >= 0) return answer;
    if (named++ > 0) {
      std::fprintf(stderr, "replay-list: unexpected argument '%s'\n", argv[i]);
      std::fputs(kUsage, stderr);
      return 2;
    }
    folder = argv[i];
  }

  const std::vector<Listed> listed = listReplays(folder);
  if (listed.empty()) {
    std::error_code ignored;
    const std::string shown = std::filesystem::absolute(folder, ignored).lexically_normal().string();
    std::printf("No replays in %s yet: every game played is recorded there.\n",
                (shown.empty() ? folder : shown).c_str());
    return 0;
  }
  std::printf("Replays in %s/, best games first:\n\n", folder.c_str());
  std::printf("  %7s  %-10s  %-12s  %-16s  %s\n", "Score", "Difficulty", "Name", "Ended", "Replay");
  for (const Listed& l : listed) printRow(l);
  std::printf("\nWatch one with: quorix replay FILE\n");
  return 0;
}
