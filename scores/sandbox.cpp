#include "scores/sandbox.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace scores {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp filter for this architecture"
#endif

// These pass on their number alone, whatever their arguments. A call that is acceptable only with
// certain arguments belongs in installFilter instead, because an entry here would let it through
// before that check. The group under SYS_open holds older calls that x86-64 has and aarch64 lacks.
const int kAllowed[] = {
    SYS_read,
    SYS_write,
    SYS_readv,
    SYS_writev,
    SYS_pread64,
    SYS_close,
    SYS_fstat,
    SYS_newfstatat,
    SYS_statx,
    SYS_lseek,
    SYS_getdents64,
    SYS_fcntl,
    SYS_dup3,
    SYS_pipe2,
    SYS_ppoll,
    SYS_faccessat,
    SYS_faccessat2,
    SYS_readlinkat,
    SYS_getcwd,
    SYS_chdir,
    SYS_fchdir,
    SYS_brk,
    SYS_mmap,
    SYS_munmap,
    SYS_mremap,
    SYS_mprotect,
    SYS_madvise,
    SYS_futex,
    SYS_set_robust_list,
    SYS_rseq,
    SYS_exit,
    SYS_exit_group,
    SYS_wait4,
    SYS_rt_sigreturn,
    SYS_rt_sigprocmask,
    SYS_rt_sigaction,
    SYS_sigaltstack,
    SYS_clock_gettime,
    SYS_clock_getres,
    SYS_gettimeofday,
    SYS_getrusage,
    SYS_getpid,
    SYS_getppid,
    SYS_gettid,
    SYS_sched_yield,
    SYS_nanosleep,
    SYS_clock_nanosleep,
    SYS_getrandom,
    SYS_getrlimit,
    SYS_uname,
    SYS_sysinfo,
#ifdef SYS_open
    SYS_dup2,
    SYS_poll,
    SYS_access,
    SYS_readlink,
    SYS_time,
#endif
};

// The ruleset as the running kernel may know it, newer than the system's headers.
struct RulesetAttr {
  // The kernel reads this by position, so the order and the 64-bit width of the fields must stay.
  uint64_t handledAccessFs = 0;
  uint64_t handledAccessNet = 0;  // ABI 4
  uint64_t scoped = 0;            // ABI 6
};
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
constexpr uint64_t kNetBindTcp = 1ULL << 0, kNetConnectTcp = 1ULL << 1;
constexpr uint64_t kScopeAbstractUnixSocket = 1ULL << 0, kScopeSignal = 1ULL << 1;

using Program = std::vector<sock_filter>;

// Replaces the filter's accumulator A with the 32-bit word at this offset of seccomp_data; the
// comparisons that follow work on A.
void load(Program& f, uint32_t offset) { f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
void ret(Program& f, uint32_t action) { f.push_back(BPF_STMT(BPF_RET | BPF_K, action)); }
// The low 16 bits of the action carry the errno, so a refused call returns EPERM and the process
// goes on.
constexpr uint32_t kDeny = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
// Arguments are 8 bytes apart and start at byte 16, so arg(2) is 32.
constexpr uint32_t arg(int n) { return offsetof(seccomp_data, args) + 8 * n; }  // low 32 bits (little-endian)

// if (nr == syscall) { A = args[n] (low half); return (A & mask) == 0 ? ALLOW : DENY; }
void allowIfBitsClear(Program& f, int syscall, int n, uint32_t mask) {
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(syscall), 0, 5));
  load(f, arg(n));
  f.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1));
  ret(f, SECCOMP_RET_ALLOW);
  ret(f, kDeny);
}
// if (nr == syscall) { A = args[n] (low half); return (A & mask) == mask ? ALLOW : DENY; }
void allowIfBitsSet(Program& f, int syscall, int n, uint32_t mask) {
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(syscall), 0, 5));
  load(f, arg(n));
  f.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, mask, 0, 1));
  ret(f, SECCOMP_RET_ALLOW);
  ret(f, kDeny);
}
// if (nr == syscall) { return args[n] (low half) == value ? ALLOW : DENY; }
void allowIfArgIs(Program& f, int syscall, int n, uint32_t value) {
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(syscall), 0, 4));
  load(f, arg(n));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
  ret(f, SECCOMP_RET_ALLOW);
  ret(f, kDeny);
}

// The user a process started as root becomes: nobody. False when there is none.
bool unprivilegedUser(uid_t& uid, gid_t& gid) {
  const passwd* nobody = getpwnam("nobody");
  if (!nobody || nobody->pw_uid == 0) return false;
  uid = nobody->pw_uid;
  gid = nobody->pw_gid;
  return true;
}

// Every capability goes (the bounding and ambient sets too); as root, the process becomes uid:gid
// first, for good.
bool dropPrivileges(bool root, uid_t uid, gid_t gid, std::string& error) {
  // The bounding set first, while the capability to shrink it may still be held.
  for (int cap = 0; cap <= 63; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  if (root) {
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) {
      error = std::string("cannot become the user nobody: ") + std::strerror(errno);
      return false;
    }
    if (setuid(0) == 0) {
      error = "could become root again after leaving it";
      return false;
    }
  }
  // Whatever capabilities are left (file capabilities, a service manager's): none.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2] = {};
  if (syscall(SYS_capset, &header, none) != 0) {
    error = std::string("cannot drop the capabilities: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool installFilter(std::string& error) {
  const uint32_t writes = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
  Program f;
  load(f, offsetof(seccomp_data, arch));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
  ret(f, SECCOMP_RET_KILL_PROCESS);
  load(f, offsetof(seccomp_data, nr));
  for (int nr : kAllowed) {
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
    ret(f, SECCOMP_RET_ALLOW);
  }
  // Each check below loads an argument, so it ends in a return and comes after the plain list.
  allowIfBitsClear(f, SYS_openat, 2, writes);
  load(f, offsetof(seccomp_data, nr));
#ifdef SYS_open
  allowIfBitsClear(f, SYS_open, 1, writes);
  load(f, offsetof(seccomp_data, nr));
#endif
  // No new process: clone only for a thread of this one (fork() is clone without CLONE_THREAD).
  // clone3 hides its flags, so it is "not there" and the C library falls back to clone.
  allowIfBitsSet(f, SYS_clone, 0, CLONE_THREAD | CLONE_VM | CLONE_SIGHAND);
  load(f, offsetof(seccomp_data, nr));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(SYS_clone3), 0, 1));
  ret(f, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA));
  // Limits only of the process itself (setrlimit is prlimit64 on pid 0).
  allowIfArgIs(f, SYS_prlimit64, 0, 0);
  load(f, offsetof(seccomp_data, nr));
  // Signals only to itself (abort): tgkill on its own process.
  allowIfArgIs(f, SYS_tgkill, 0, static_cast<uint32_t>(getpid()));
  ret(f, kDeny);

  sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
    error = std::string("cannot install the system-call filter: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Reading below folder, nothing else of the file system, no TCP. False when the kernel has no
// Landlock (error stays empty) or it could not be set up (error says why).
bool restrictFiles(const std::vector<std::string>& folders, std::string& error) {
  // With this flag the call returns the Landlock version instead of a descriptor, and -1 where
  // Landlock is missing or switched off.
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return false;
  RulesetAttr attr;
  // A right named here is denied everywhere unless a rule grants it; a right left out would stay
  // unrestricted.
  attr.handledAccessFs = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
                         LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                         LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                         LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                         LANDLOCK_ACCESS_FS_MAKE_SYM;
  // The size tells the kernel which fields are present: 8 bytes at first, 16 from ABI 4 and 24
  // from ABI 6. Bits a kernel does not know would make it reject the ruleset, hence the steps by
  // version.
  size_t attrSize = sizeof attr.handledAccessFs;
  if (abi >= 2) attr.handledAccessFs |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) attr.handledAccessFs |= LANDLOCK_ACCESS_FS_TRUNCATE;
  if (abi >= 4) {
    attr.handledAccessNet = kNetBindTcp | kNetConnectTcp;
    attrSize = offsetof(RulesetAttr, scoped);
  }
  if (abi >= 6) {
    attr.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    attrSize = sizeof attr;
  }
  const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, attrSize, 0));
  if (ruleset < 0) {
    error = std::string("cannot make a Landlock ruleset: ") + std::strerror(errno);
    return false;
  }
  bool ok = true;
  for (const std::string& folder : folders) {
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    beneath.parent_fd = open(folder.c_str(), O_PATH | O_CLOEXEC);
    ok = beneath.parent_fd >= 0 &&
         syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
    // The text is made before close below, which may change errno.
    if (!ok) error = "cannot let the replay read " + folder + ": " + std::strerror(errno);
    if (beneath.parent_fd >= 0) close(beneath.parent_fd);
    if (!ok) break;
  }
  // Binds this thread and the children it makes later, and cannot be undone. The kernel accepts it
  // from an ordinary process only after PR_SET_NO_NEW_PRIVS.
  if (ok && syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
    ok = false;
    error = std::string("cannot restrict the files: ") + std::strerror(errno);
  }
  close(ruleset);
  return ok;
}

}  // namespace

std::vector<std::string> gameFolderReach(const std::string& gameFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A set, because many links usually lead to the same folder and one rule per folder is enough.
  std::set<std::string> folders{fs::weakly_canonical(gameFolder, ec).string()};
  auto follow = [&](const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.is_symlink(ec)) {
        // A link to a file adds the folder that holds the file, a link to a folder adds that
        // folder itself: data/a.dat pointing to /opt/q/data/a.dat adds /opt/q/data. Only the top
        // folder and data are searched for links, not folders deeper down.
        const fs::path target = fs::weakly_canonical(e.path(), ec);
        if (!ec) folders.insert((fs::is_directory(target, ec) ? target : target.parent_path()).string());
      }
  };
  follow(gameFolder);
  follow(fs::path(gameFolder) / "data");
  return {folders.begin(), folders.end()};
}

bool enterSandbox(const std::vector<std::string>& readableFolders, SandboxReport& report, std::string& error) {
  // Looked up while the user database may still be read.
  const bool root = geteuid() == 0 || getuid() == 0;
  uid_t uid = 0;
  gid_t gid = 0;
  if (root && !unprivilegedUser(uid, gid)) {
    error = "started as root, and there is no user nobody to run as";
    return false;
  }
  rlimit none{0, 0};
  rlimit fds{64, 64};
  if (setrlimit(RLIMIT_FSIZE, &none) != 0 || setrlimit(RLIMIT_NOFILE, &fds) != 0 ||
      setrlimit(RLIMIT_CORE, &none) != 0) {
    error = std::string("cannot set limits: ") + std::strerror(errno);
    return false;
  }
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    error = std::string("cannot drop privileges: ") + std::strerror(errno);
    return false;
  }
  report.landlock = restrictFiles(readableFolders, error);
  if (!report.landlock && !error.empty()) return false;
  // After the folders are opened (as nobody the folders above them may not be walked), before
  // the filter (which allows no change of user).
  return dropPrivileges(root, uid, gid, error) && installFilter(error);
}

}  // namespace scores
