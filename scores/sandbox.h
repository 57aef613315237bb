// Shuts the calling process off from everything but replaying a journal: reading the game's data
// files below one folder, computing, and the descriptors it has. Landlock allows reading below
// that folder only and no TCP; a seccomp filter allows memory, reading and writing open
// descriptors, opening files read-only, threads of its own, clocks and exiting; new processes,
// sockets, execve, ptrace, signals to other processes, namespaces and the rest fail with EPERM.
// RLIMIT_FSIZE 0: no file grows. Every capability goes, the bounding and ambient sets too, and a
// process started as root becomes the user nobody for good.
#pragma once
#include <string>
#include <vector>

namespace scores {

struct SandboxReport {
  bool landlock = false;  // false: the kernel has no Landlock; only the seccomp filter holds
};

// Reading is allowed below each of readableFolders (their paths are walked before the user
// changes).
bool enterSandbox(const std::vector<std::string>& readableFolders, SandboxReport& report, std::string& error);

// A game folder and the folders its links point into (a player's folder links to the installed
// game's files): what a replay in it reads.
std::vector<std::string> gameFolderReach(const std::string& gameFolder);

}  // namespace scores
