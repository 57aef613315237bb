// Verifiers that misbehave, to show the server survives each: crash, hang, babble, lie (each
// answers the server's question of its rules version as the real verifier does). One that
// tells what it was started with ("limits": its limits, process group, folder and descriptors, as
// the refusal's text, once it has read the journal). And one that counts: "count" leaves an empty file named for the
// journal and its own process in the runs/ folder beside its name, then hands the journal to the real verifier.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace {

std::string fileText(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY);
  char buf[4096];
  for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  if (fd >= 0) close(fd);
  return text;
}

// Hands the journal to the real verifier, as it would have read it.
int realVerifier(const std::string& journal, char** argv) {
  int p[2];
  if (pipe(p) != 0) return 3;
  if (fork() == 0) {
    close(p[0]);
    for (size_t at = 0; at < journal.size();) {
      const ssize_t n = write(p[1], journal.data() + at, journal.size() - at);
      if (n <= 0) _exit(1);
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(p[1]);
  dup2(p[0], 0);
  close(p[0]);
  argv[0] = const_cast<char*>(QUORIX_SCORES_VERIFIER);
  execv(QUORIX_SCORES_VERIFIER, argv);
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string how = std::strrchr(argv[0], '-') ? std::strrchr(argv[0], '-') + 1 : "";
  // Asked at the server's start which rules it plays, each says the real verifier's.
  if (argc == 2 && std::strcmp(argv[1], "--rules-version") == 0) {
    argv[0] = const_cast<char*>(QUORIX_SCORES_VERIFIER);
    execv(QUORIX_SCORES_VERIFIER, argv);
    return 3;
  }
  char buf[4096];
  std::string journal;
  for (ssize_t n; (n = read(0, buf, sizeof buf)) > 0;) journal.append(buf, static_cast<size_t>(n));
  // The server's check at its start goes to the real verifier, uncounted: a server whose verifier
  // misbehaves on it would not start.
  if (journal == fileText(QUORIX_KNOWN_GAME)) return realVerifier(journal, argv);
  if (how == "count") {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : journal) h = (h ^ c) * 1099511628211ull;
    std::string dir = argv[0];
    dir.resize(dir.rfind('/') + 1);
    const std::string mark = dir + "runs/" + std::to_string(h) + "-" + std::to_string(getpid());
    const int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return 3;
    close(fd);
    return realVerifier(journal, argv);
  }
  if (how == "limits") {
    std::string told;
    for (const auto& [name, resource] : {std::pair{"cpu", RLIMIT_CPU}, std::pair{"as", RLIMIT_AS},
                                         std::pair{"fsize", RLIMIT_FSIZE}, std::pair{"core", RLIMIT_CORE}}) {
      rlimit r{};
      getrlimit(resource, &r);
      told += std::string(name) + " " + std::to_string(r.rlim_cur) + " " + std::to_string(r.rlim_max) + "; ";
    }
    char folder[256] = "";
    if (!getcwd(folder, sizeof folder)) folder[0] = 0;
    told += std::string("own group ") + (getpgrp() == getpid() ? "yes" : "no") + "; folder " + folder +
            "; descriptor 3 " + (fcntl(3, F_GETFD) < 0 ? "closed" : "open") + "; journal " +
            std::to_string(journal.size()) + " bytes";
    std::string hex;
    for (const unsigned char c : told) {
      hex += "0123456789abcdef"[c >> 4];
      hex += "0123456789abcdef"[c & 15];
    }
    std::printf("{\"ok\": false, \"error\": \"%s\", \"complete\": false, \"games\": []}", hex.c_str());
    return 0;
  }
  if (how == "crash") std::raise(SIGSEGV);
  if (how == "hang")
    for (;;) pause();
  // Spins until its CPU limit ends it; one whose worker was killed before the limits were set
  // (the test kills workers) stops by itself after a minute rather than burn a core for good.
  if (how == "spin")
    for (const time_t until = time(nullptr) + 60; time(nullptr) < until;) __asm__ volatile("");
  if (how == "babble")
    for (;;) std::fwrite(buf, 1, sizeof buf, stdout);
  if (how == "garbage") std::puts("{\"ok\": true, \"games\": \"not a list\"}");
  return 0;
}
