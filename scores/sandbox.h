// Shuts the calling process (and the children it makes) off from everything but replaying a
// journal: reading the game's data files below one folder, computing, and the descriptors it
// has. Landlock allows reading below that folder only and no TCP; a seccomp filter allows
// memory, reading and writing open descriptors, opening files read-only, the replay's own child
// process (fork, wait, pipes), clocks and exiting; sockets, execve, ptrace, signals to other
// processes, namespaces and the rest fail with EPERM. RLIMIT_FSIZE 0: no file grows.
#pragma once
#include <string>
#include <vector>

namespace scores {

struct SandboxReport {
  bool landlock = false;  // false: the kernel has no Landlock; only the seccomp filter holds
};

// Reading is allowed below each of readableFolders.
bool enterSandbox(const std::vector<std::string>& readableFolders, SandboxReport& report, std::string& error);

// A game folder and the folders its links point into (a player's folder links to the installed
// game's files): what a replay in it reads.
std::vector<std::string> gameFolderReach(const std::string& gameFolder);

}  // namespace scores
