#include "scores/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace scores {

namespace {

constexpr size_t kMaxAnswer = 1 << 20;

// Names and errors are raw bytes that need not be valid UTF-8, which the JSON library refuses to
// dump by default; as hex digits they pass unchanged.
std::string hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Accepts just what hex produces: an even count of digits, lower case. "4a" gives 4 * 16 + 10 =
// 74, the letter J. After a false return, out may hold the bytes decoded so far.
bool unhex(const std::string& s, std::string& out) {
  if (s.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    int hi = v(s[i]), lo = v(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

void limit(pid_t pid, int resource, rlim_t value) {
  const rlimit r{value, value};
  prlimit(pid, static_cast<__rlimit_resource>(resource), &r, nullptr);
}

}  // namespace

std::string encodeVerification(const Verification& v) {
  nlohmann::json j = {{"ok", v.ok}, {"error", hex(v.error)}, {"complete", v.complete}};
  nlohmann::json games = nlohmann::json::array();
  for (const GameRecord& g : v.games)
    games.push_back({{"difficulty", g.difficulty},
                     {"score", g.score},
                     {"name", hex(g.name)},
                     {"frame", g.frame},
                     {"endedAt", g.endedAt},
                     {"startedAt", g.startedAt},
                     {"play", hex(g.play)},
                     {"nameFinished", g.nameFinished}});
  j["games"] = games;
  return j.dump();
}

namespace {

// A whole number of the field's type, or false: the answer comes from a process that may have
// been subverted, so no conversion may go out of range.
template <class T>
bool whole(const nlohmann::json& j, const char* key, T& out) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  // The parser keeps non-negative numbers as unsigned and negative ones as signed, so each kind
  // needs its own range test. For a uint32_t field, 4294967296 fails here and -1 fails below.
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(v);
  } else {
    const int64_t v = it->get<int64_t>();
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
      return false;
    out = static_cast<T>(v);
  }
  return true;
}

}  // namespace

bool decodeVerification(const std::string& text, Verification& v) {
  try {
    nlohmann::json j = nlohmann::json::parse(text);
    if (!j.is_object() || !j.at("ok").is_boolean() || !j.at("complete").is_boolean() || !j.at("error").is_string() ||
        !j.at("games").is_array())
      return false;
    v.ok = j["ok"].get<bool>();
    v.complete = j["complete"].get<bool>();
    if (!unhex(j["error"].get<std::string>(), v.error)) return false;
    v.games.clear();
    for (const auto& g : j["games"]) {
      GameRecord r;
      if (!g.is_object() || !whole(g, "difficulty", r.difficulty) || !whole(g, "score", r.score) ||
          !whole(g, "frame", r.frame) || !whole(g, "endedAt", r.endedAt) || !g.contains("name") ||
          !g["name"].is_string() || !unhex(g["name"].get<std::string>(), r.name))
        return false;
      // A verifier of an older rules version tells no start, no play and no name entry: the game
      // is stored without a play (as games from before plays were known), its name entry taken
      // as finished. What it does tell must be well formed.
      if (g.contains("startedAt") && !whole(g, "startedAt", r.startedAt)) return false;
      if (g.contains("play") && (!g["play"].is_string() || !unhex(g["play"].get<std::string>(), r.play) ||
                                 (!r.play.empty() && r.play.size() != 32)))
        return false;
      if (g.contains("nameFinished") && !g["nameFinished"].is_boolean()) return false;
      if (g.contains("nameFinished")) r.nameFinished = g["nameFinished"].get<bool>();
      if (r.difficulty < 0 || r.difficulty > 4) return false;
      v.games.push_back(std::move(r));
    }
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

namespace {

// A descriptor owned by one place, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

bool makePipe(Pipe& p) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  p.read = Fd(fds[0]);
  p.write = Fd(fds[1]);
  return true;
}

constexpr const char* kCannotStart = "the verifier could not be started";

// Spawned, not forked: the server's address space is never copied for a process that execs at
// once (with a large server that copy cost more than the verifier's own start). A process group
// of its own, so that a kill takes anything of it with it; every signal at its default and none
// blocked; the journal on standard input, the answer on standard output. Below 0 when it could
// not be made. The limits hold before the first byte of the journal is sent: nothing the
// journal holds runs without them.
pid_t spawnVerifier(const std::string& program, const std::string& gameFolder, const VerifierLimits& limits,
                    const Fd& journalIn, const Fd& answerOut, const Fd& errors) {
  char cpuText[32];
  std::snprintf(cpuText, sizeof cpuText, "%.3f", limits.cpuSeconds);
  char* const argv[] = {const_cast<char*>(program.c_str()), cpuText, const_cast<char*>(gameFolder.c_str()), nullptr};
  char* const envp[] = {nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, journalIn.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, answerOut.get(), 1);
  if (errors)
    posix_spawn_file_actions_adddup2(&actions, errors.get(), 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (pid > 0) {
    limit(pid, RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds) + 1);
    limit(pid, RLIMIT_AS, limits.memoryBytes);
    limit(pid, RLIMIT_FSIZE, 0);
    limit(pid, RLIMIT_CORE, 0);
    setpgid(pid, pid);
  }
  return pid;
}

struct Exchange {
  std::string answer;
  bool tooLong = false, timedOut = false;
};

// Sends the journal and reads the answer until the child closes its end, says too much, or the
// wall time runs out.
Exchange exchange(Fd toChild, const Fd& fromChild, const std::string& journal, double wallSeconds) {
  fcntl(toChild.get(), F_SETFL, O_NONBLOCK);
  fcntl(fromChild.get(), F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
  Exchange out;
  size_t sent = 0;
  for (;;) {
    if (toChild && sent == journal.size()) toChild.reset();
    pollfd fds[2] = {{fromChild.get(), POLLIN, 0}, {toChild.get(), POLLOUT, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      out.timedOut = true;
      return out;
    }
    int n = poll(fds, toChild ? 2 : 1, static_cast<int>(left.count()) + 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return out;
    if (toChild && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(toChild.get(), journal.data() + sent, journal.size() - sent);
      if (w > 0)
        sent += static_cast<size_t>(w);
      else if (w < 0 && errno != EAGAIN && errno != EINTR)
        toChild.reset();  // the child stopped reading: its answer will say why
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[16384];
      ssize_t r = read(fromChild.get(), buf, sizeof buf);
      if (r == 0) return out;
      if (r > 0) {
        out.answer.append(buf, static_cast<size_t>(r));
        if (out.answer.size() > kMaxAnswer) {
          out.tooLong = true;
          return out;
        }
      }
    }
  }
}

// What the child's end and answer say. Running out of its CPU time is the journal's doing;
// every other failure is the service's.
Verification judge(const Exchange& e, int status) {
  Verification out;
  auto fault = [&](std::string why) {
    out = Verification{};
    out.serviceFault = true;
    out.error = std::move(why);
  };
  if (e.timedOut) {
    fault("the replay took too long");
  } else if (e.tooLong) {
    fault("the verifier failed (it said too much)");
  } else if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (sig == SIGXCPU || sig == SIGKILL)  // the kernel's, at the CPU limit: ours come only with the above
      out.error = "the replay took too long";
    else
      fault(std::string("the verifier failed (") + strsignal(sig) + ")");
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !decodeVerification(e.answer, out)) {
    fault(WIFEXITED(status) && WEXITSTATUS(status) == 127 ? kCannotStart : "the verifier failed");
  } else {
    out.ran = true;
  }
  return out;
}

}  // namespace

Verification runVerifier(const std::string& program, const std::string& gameFolder, const std::string& journal,
                         const VerifierLimits& limits, std::string* diagnostics) {
  Pipe in, res;
  if (!makePipe(in) || !makePipe(res)) {
    Verification out;
    out.serviceFault = true;
    out.error = kCannotStart;
    return out;
  }
  // A pipe, not a file: no file may grow under the verifier's limits. What it says beyond the
  // pipe's buffer waits, and the wall time ends it.
  Pipe errors;
  if (diagnostics && makePipe(errors)) fcntl(errors.read.get(), F_SETFL, O_NONBLOCK);
  const pid_t pid = spawnVerifier(program, gameFolder, limits, in.read, res.write, errors.write);
  errors.write.reset();
  in.read.reset();
  res.write.reset();
  if (pid < 0) {
    Verification out;
    out.serviceFault = true;
    out.error = kCannotStart;
    return out;
  }
  const Exchange e = exchange(std::move(in.write), res.read, journal, limits.wallSeconds);
  res.read.reset();
  if (e.timedOut || e.tooLong) kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  kill(-pid, SIGKILL);  // anything of it still left
  if (diagnostics && errors.read) {
    char text[4096];
    const ssize_t n = read(errors.read.get(), text, sizeof text);
    diagnostics->assign(text, n > 0 ? static_cast<size_t>(n) : 0);
  }
  return judge(e, status);
}

}  // namespace scores
