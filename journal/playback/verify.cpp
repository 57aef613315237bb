// The verifier: the replay runs in a child process, which sends its result back through a pipe.
// The child starts with the core's records as the program loaded them, cannot touch the
// caller's memory, and is stopped by its own CPU clock (and, should it hang, by the caller).
#include "journal/verify.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "fileio/write_all.h"
#include "journal/format.h"
#include "journal/playback.h"
#include "platform/journal/events.h"

namespace journal {

namespace {

// Empty means the child stays in the caller's working directory.
std::string gameFolder;

std::vector<uint8_t> encodeResult(const VerifyResult& r) {
  seam::Encoder e;
  e.byte(r.ok ? 1 : 0);
  e.u64(r.error.size());
  e.raw(r.error.data(), r.error.size());
  e.byte(r.complete ? 1 : 0);
  e.u64(r.games.size());
  for (const FinishedGame& g : r.games) {
    e.i64(g.difficulty);
    e.i64(g.score);
    e.u64(g.name.size());
    e.raw(g.name.data(), g.name.size());
    e.u64(g.frame);
    e.i64(g.endedAt);
    e.byte(g.enteredLocalTable ? 1 : 0);
    e.byte(g.nameFinished ? 1 : 0);
    e.u64(g.play.size());
    e.raw(g.play.data(), g.play.size());
    e.i64(g.startedAt);
  }
  return e.bytes;
}

bool decodeResult(const std::vector<uint8_t>& bytes, VerifyResult& r) {
  seam::Decoder d(bytes.data(), bytes.size());
  r.ok = d.byte() != 0;
  const size_t errorSize = static_cast<size_t>(d.u64());
  if (const uint8_t* p = d.raw(errorSize)) r.error.assign(reinterpret_cast<const char*>(p), errorSize);
  r.complete = d.byte() != 0;
  const uint64_t count = d.u64();
  for (uint64_t i = 0; i < count && !d.bad(); ++i) {
    FinishedGame g{};
    g.difficulty = static_cast<int>(d.i64());
    g.score = static_cast<int32_t>(d.i64());
    const size_t nameSize = static_cast<size_t>(d.u64());
    if (const uint8_t* p = d.raw(nameSize)) g.name.assign(reinterpret_cast<const char*>(p), nameSize);
    g.frame = static_cast<uint32_t>(d.u64());
    g.endedAt = d.i64();
    g.enteredLocalTable = d.byte() != 0;
    g.nameFinished = d.byte() != 0;
    const size_t playSize = static_cast<size_t>(d.u64());
    if (const uint8_t* p = d.raw(playSize)) g.play.assign(reinterpret_cast<const char*>(p), playSize);
    g.startedAt = d.i64();
    r.games.push_back(std::move(g));
  }
  return !d.bad() && d.atEnd();
}

// The replay itself, in this process, under its CPU limit.
VerifyResult replay(const ReadResult& journal, double cpuSecondsLimit) {
  VerifyResult result;
  if (cpuSecondsLimit > 0) {
    const rlim_t seconds = static_cast<rlim_t>(std::ceil(cpuSecondsLimit)) + 1;
    const rlimit limit{seconds, seconds + 1};
    ::setrlimit(RLIMIT_CPU, &limit);
  }
  try {
    PlaybackSettings settings;
    settings.cpuSecondsLimit = cpuSecondsLimit;
    settings.quiet = true;
    PlaybackRun run = playJournal(journal, settings);
    result.ok = !run.refused;
    if (run.refused) result.error = run.message;
    // Whole: the end mark read, or the game's own end reached with every event used (a journal
    // cut inside its end mark), as game-script's replay takes it.
    result.complete = journal.complete || (run.gameQuit && !run.refused);
    result.games = std::move(run.games);
  } catch (const std::exception& e) {
    result.ok = false;
    result.error = std::string("the replay failed: ") + e.what();
  }
  return result;
}

[[noreturn]] void runChild(int out, const ReadResult& journal, double cpuSecondsLimit) {
  // The replay's log lines and messages are nobody's business here.
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet >= 0) {
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
  }
  VerifyResult result;
  if (!gameFolder.empty() && ::chdir(gameFolder.c_str()) != 0)
    result.error = "cannot change into the game folder " + gameFolder;
  else
    result = replay(journal, cpuSecondsLimit);
  const std::vector<uint8_t> bytes = encodeResult(result);
  const bool sent = fileio::writeAll(out, bytes.data(), bytes.size());
  ::_exit(sent ? 0 : 1);
}

// Not moved by changes to the wall clock, so the deadline cannot jump.
double monotonicSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Reads what the replay's process writes until it closes its end; false when the deadline (on the
// monotonic clock) passes first.
bool readUntilClosed(int fd, double deadline, std::vector<uint8_t>& bytes) {
  for (;;) {
    const double left = deadline - monotonicSeconds();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min(left * 1000, 60000.0)) + 1);
    if (ready <= 0) continue;
    uint8_t chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

// Why a replay's process that a signal ended gave no result.
std::string signalReason(int signal) {
  if (signal == SIGXCPU || signal == SIGKILL) return "the replay used more than its CPU time";
  return "the replay crashed (signal " + std::to_string(signal) + ")";
}

// A replay in a process of its own: its id and the pipe its result comes on.
struct ReplayProcess {
  pid_t pid = -1;
  int resultFd = -1;
};

// Starts the replay's process; false with why when it cannot be.
bool startReplay(const ReadResult& journal, double cpuSecondsLimit, ReplayProcess& process, std::string& error) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = "cannot start the replay: no pipe";
    return false;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    error = "cannot start the replay: no process";
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    runChild(fds[1], journal, cpuSecondsLimit);
  }
  ::close(fds[1]);
  process = ReplayProcess{pid, fds[0]};
  return true;
}

// How the replay's process ended: what it sent, and its status.
struct ReplayEnd {
  bool timedOut = false;
  int status = 0;
  std::vector<uint8_t> bytes;
};

// Reads the replay's result until its process closes the pipe, and reaps it. A replay that
// neither ends nor uses CPU time (it cannot, but a hang is a hang) is stopped after several
// times its allowance.
ReplayEnd awaitReplay(const ReplayProcess& process, double cpuSecondsLimit) {
  ReplayEnd end;
  const double deadline = monotonicSeconds() + (cpuSecondsLimit > 0 ? 4 * cpuSecondsLimit + 10 : 3600);
  end.timedOut = !readUntilClosed(process.resultFd, deadline, end.bytes);
  ::close(process.resultFd);
  if (end.timedOut) ::kill(process.pid, SIGKILL);
  while (::waitpid(process.pid, &end.status, 0) < 0 && errno == EINTR) {
  }
  return end;
}

VerifyResult refusedFor(std::string why) {
  VerifyResult refused;
  refused.error = std::move(why);
  return refused;
}

// The replay's result, or why there is none.
VerifyResult judged(const ReplayEnd& end) {
  if (end.timedOut) return refusedFor("the replay took too long");
  if (WIFSIGNALED(end.status)) return refusedFor(signalReason(WTERMSIG(end.status)));
  VerifyResult result;
  if (!decodeResult(end.bytes, result)) return refusedFor("the replay ended without a result");
  return result;
}

}  // namespace

void setVerifyGameFolder(const std::string& folder) { gameFolder = folder; }

VerifyResult verifyJournalHere(const uint8_t* data, size_t size, double cpuSecondsLimit) {
  const ReadResult journal = readJournal(data, size);
  if (!journal.ok) {
    VerifyResult refused;
    refused.error = journal.error;
    return refused;
  }
  return replay(journal, cpuSecondsLimit);
}

VerifyResult verifyJournal(const uint8_t* data, size_t size, double cpuSecondsLimit) {
  VerifyResult refused;
  const ReadResult journal = readJournal(data, size);
  if (!journal.ok) {
    refused.error = journal.error;
    return refused;
  }
  ReplayProcess process;
  if (!startReplay(journal, cpuSecondsLimit, process, refused.error)) return refused;
  return judged(awaitReplay(process, cpuSecondsLimit));
}

}  // namespace journal
