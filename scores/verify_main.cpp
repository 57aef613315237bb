// quorix-scores-verify --rules-version: prints the rules version it replays (the server asks each
// verifier it finds at start-up).
// quorix-scores-verify CPU-SECONDS GAME-FOLDER: replays one journal (standard input) against the
// game's data files in GAME-FOLDER and prints what it found as one JSON object (standard
// output). The server starts one per submission, with rlimits already set; before touching the
// journal this process shuts itself in (see sandbox.h), so a hostile journal meets a process
// that can only compute and read the game's own files.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/write_all.h"
#include "journal/format.h"
#include "journal/verify.h"
#include "scores/sandbox.h"
#include "scores/verifier.h"
#include "tools/cli/options.h"

namespace {

const char* const kUsage =
    "usage: quorix-scores-verify CPU-SECONDS GAME-FOLDER < JOURNAL | READER\n"
    "       quorix-scores-verify --rules-version | --help | --version\n"
    "quorix-scores-verify replays one journal for the score service, quorix-scores, which starts it\n"
    "for each submission: the journal on its standard input, and on its standard output a pipe the\n"
    "server reads the answer (one JSON object) from. It is not run by hand: it shuts itself in\n"
    "before it reads the journal, and no file may grow under its limits. To check a journal, send\n"
    "it to quorix-scores, or watch it with quorix replay.\n"
    "  --rules-version  show the rules version it replays and exit\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n";

bool isPipe(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Reads the journal from standard input: 0, or the status to end with (3: it cannot be read,
// 4: it is too long).
int readJournal(std::string& journal) {
  constexpr size_t kMaxJournal = 2u << 20;
  char buf[65536];
  for (;;) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) return 3;
    journal.append(buf, static_cast<size_t>(n));
    if (journal.size() > kMaxJournal) return 4;
  }
}

// The answer gets a descriptor of its own; whatever the replay prints goes nowhere. -1 when
// that cannot be arranged.
int keepAnswerDescriptor() {
  const int answerFd = fcntl(1, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_RDWR);
  if (answerFd < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) return -1;
  close(null);
  return answerFd;
}

// Into the game folder while its path may still be walked (as nobody, the folders above it,
// the service's own, 0700, may not be), then into the sandbox: false, having said why, when
// either fails.
bool shutIn(const std::string& gameFolder) {
  const std::vector<std::string> reach = scores::gameFolderReach(gameFolder);
  if (chdir(gameFolder.c_str()) != 0) {
    std::fprintf(stderr, "quorix-scores-verify: cannot change into %s: %s\n", gameFolder.c_str(), std::strerror(errno));
    return false;
  }
  scores::SandboxReport report;
  std::string error;
  if (!scores::enterSandbox(reach, report, error)) {
    std::fprintf(stderr, "quorix-scores-verify: %s\n", error.c_str());
    return false;
  }
  return true;
}

scores::Verification verification(const journal::VerifyResult& r) {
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
    rec.startedAt = g.startedAt;
    rec.play = g.play;
    rec.nameFinished = g.nameFinished;
    v.games.push_back(std::move(rec));
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--rules-version") {
    std::printf("%s\n", journal::rulesVersionText(journal::rulesVersion()).c_str());
    return 0;
  }
  if (argc >= 2)
    if (const int answer = cli::answerStandardOption(argv[1], "quorix-scores-verify", kUsage); answer >= 0)
      return answer;
  // quorix-scores gives it a pipe for the answer; a shell's terminal or file is a run by hand,
  // where the file-size limit would end the process with a signal at its first write.
  if (argc != 3 || !isPipe(1) || isatty(0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Taken down with the server: a verifier of an instance killed outright does not run on.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 7;
  const double cpuSeconds = std::atof(argv[1]);
  const std::string gameFolder = argv[2];
  std::string journal;
  if (const int status = readJournal(journal); status != 0) return status;
  const int answerFd = keepAnswerDescriptor();
  if (answerFd < 0) return 3;
  if (!shutIn(gameFolder)) return 5;
  // The replay runs here: this process may make no other.
  const journal::VerifyResult r = journal::verifyJournalHere(reinterpret_cast<const uint8_t*>(journal.data()),
                                                             journal.size(), cpuSeconds);
  const std::string answer = scores::encodeVerification(verification(r));
  if (!fileio::writeAll(answerFd, reinterpret_cast<const uint8_t*>(answer.data()), answer.size())) return 6;
  return 0;
}
