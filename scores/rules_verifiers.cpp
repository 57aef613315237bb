/*
 * Works out which verifier program replays which rules version. A program is run with
 * --rules-version and its printed number parsed; the main verifier is asked first, then the files
 * beside it whose names carry a version, and the versions and paths go into one map. A journal's
 * version is read from its header, the key to look up in that map. Nothing is kept between calls.
 */
#include "scores/rules_verifiers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "journal/format.h"

extern char** environ;

namespace scores {

namespace {

constexpr auto kAskTime = std::chrono::seconds(5);
constexpr const char* kSuffix = "-rules-";

// Takes decimal digits only, so a sign, a space or an empty text fails. Nineteen digits at most
// keep v from overflowing: 9999999999999999999 still fits in 64 bits. On failure version is left
// as it was.
bool parseVersion(const std::string& text, uint64_t& version) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  version = v;
  return true;
}

}  // namespace

// Runs the program with its standard output on a pipe and judges it by that text alone; the exit
// status is not looked at. The path is used as given, without a PATH search.
bool askRulesVersion(const std::string& program, uint64_t& version) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--rules-version"), nullptr};
  // The program's signals are its own, not the ones its caller holds back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Ignored signals stay ignored across exec, so without this the program would inherit the
  // SIGPIPE that main ignores.
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return false;
  }
  std::string out;
  // One deadline for the whole answer, so a program that trickles bytes cannot extend it.
  const auto until = std::chrono::steady_clock::now() + kAskTime;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Stopping at zero also keeps a negative timeout, which means wait forever, from poll. More
    // than 64 bytes cannot be a version.
    if (left.count() <= 0 || out.size() > 64) break;
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[64];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  // The child is killed even if it has finished: until it is reaped here its pid cannot pass to
  // another process.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Drops one newline, so "7\n" parses as 7.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return parseVersion(out, version);
}

RulesVerifiers findRulesVerifiers(const std::string& program, std::vector<std::string>& notes) {
  RulesVerifiers found;
  uint64_t own = 0;
  if (askRulesVersion(program, own)) {
    found[own] = program;
  } else {
    // A verifier from before rules versions, or one of the tests' stand-ins: taken for this build's.
    found[journal::rulesVersion()] = program;
    notes.push_back(program + " does not say which rules it plays; it is taken for this build's (" +
                    journal::rulesVersionText(journal::rulesVersion()) + ")");
  }
  const std::filesystem::path path(program);
  const std::string prefix = path.filename().string() + kSuffix;
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(path.parent_path().empty() ? "." : path.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    uint64_t named = 0;
    if (name.compare(0, prefix.size(), prefix) != 0 || !parseVersion(name.substr(prefix.size()), named)) continue;
    // The main verifier, entered first, keeps its version; of names with equal numbers, such as 7
    // and 07, the first accepted stays.
    if (found.count(named)) continue;
    uint64_t says = 0;
    if (::access(entry.path().c_str(), X_OK) != 0 || !askRulesVersion(entry.path().string(), says)) {
      notes.push_back(entry.path().string() + " cannot be run or does not say which rules it plays; left out");
    } else if (says != named) {
      // A file ending in -rules-7 that answers 8 is left out.
      notes.push_back(entry.path().string() + " plays rules " + std::to_string(says) + ", not " +
                      std::to_string(named) + "; left out");
    } else {
      found[named] = entry.path().string();
    }
  }
  return found;
}

bool journalRulesVersion(const std::string& journal, uint64_t& version) {
  journal::Header header;
  std::string error;
  if (!journal::readJournalHeader(reinterpret_cast<const uint8_t*>(journal.data()), journal.size(), header, error))
    return false;
  version = header.rulesVersion;
  return true;
}

std::string versionsText(const RulesVerifiers& verifiers) {
  std::string text;
  size_t i = 0;
  for (const auto& [version, program] : verifiers) {
    // Three versions A, B and C read "A, B and C".
    if (i > 0) text += i + 1 == verifiers.size() ? " and " : ", ";
    text += journal::rulesVersionText(version);
    ++i;
  }
  return text.empty() ? "none" : text;
}

}  // namespace scores
