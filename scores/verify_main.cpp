// quorix-scores-verify CPU-SECONDS GAME-FOLDER: replays one journal (standard input) against the
// game's data files in GAME-FOLDER and prints what it found as one JSON object (standard
// output). The server starts one per submission, with rlimits already set; before touching the
// journal this process shuts itself in (see sandbox.h), so a hostile journal meets a process
// that can only compute and read the game's own files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fileio/write_all.h"
#include "journal/verify.h"
#include "scores/sandbox.h"
#include "scores/verifier.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorix-scores-verify CPU-SECONDS GAME-FOLDER < JOURNAL\n");
    return 2;
  }
  const double cpuSeconds = std::atof(argv[1]);
  const std::string gameFolder = argv[2];
  constexpr size_t kMaxJournal = 2u << 20;
  std::string journal;
  char buf[65536];
  for (;;) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) return 3;
    journal.append(buf, static_cast<size_t>(n));
    if (journal.size() > kMaxJournal) return 4;
  }
  // The answer gets a descriptor of its own; whatever the replay prints goes nowhere.
  const int answerFd = fcntl(1, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_RDWR);
  if (answerFd < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) return 3;
  close(null);

  std::string error;
  scores::SandboxReport report;
  if (!scores::enterSandbox(scores::gameFolderReach(gameFolder), report, error)) {
    std::fprintf(stderr, "quorix-scores-verify: %s\n", error.c_str());
    return 5;
  }
  journal::setVerifyGameFolder(gameFolder);

  const journal::VerifyResult r = journal::verifyJournal(reinterpret_cast<const uint8_t*>(journal.data()),
                                                         journal.size(), cpuSeconds);
  scores::Verification v;
  v.ok = r.ok;
  v.error = r.error;
  v.complete = r.complete;
  for (const journal::FinishedGame& g : r.games) {
    scores::GameRecord rec;
    rec.difficulty = g.difficulty;
    rec.score = g.score;
    rec.name = g.name;
    rec.frame = g.frame;
    rec.endedAt = g.endedAt;
    v.games.push_back(std::move(rec));
  }
  const std::string answer = scores::encodeVerification(v);
  if (!fileio::writeAll(answerFd, reinterpret_cast<const uint8_t*>(answer.data()), answer.size())) return 6;
  return 0;
}
