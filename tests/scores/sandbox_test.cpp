// What the verifier's sandbox leaves a process: computing, memory, threads, the descriptors it
// has and reading below the game folder; no new process, no capability, and as root, the user
// nobody.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "scores/sandbox.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string probe(const fs::path& inside, const fs::path& outside) {
  std::string found;
  auto note = [&](const char* what, bool allowed) { found += std::string(what) + (allowed ? ":yes " : ":no "); };
  const int in = open((inside / "data.bin").c_str(), O_RDONLY);
  char c = 0;
  note("read-inside", in >= 0 && read(in, &c, 1) == 1 && c == 'Q');
  note("read-outside", open(outside.c_str(), O_RDONLY) >= 0);
  note("write-inside", open((inside / "data.bin").c_str(), O_WRONLY) >= 0);
  note("create", open((inside / "new").c_str(), O_WRONLY | O_CREAT, 0600) >= 0);
  note("socket", socket(AF_INET, SOCK_STREAM, 0) >= 0);
  note("unix-socket", socket(AF_UNIX, SOCK_STREAM, 0) >= 0);
  note("signal-parent", kill(getppid(), 0) == 0);
  char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
  note("exec", execv("/bin/true", argv) == 0);
  std::vector<char> big(64u << 20, 1);
  note("memory", big[12345] == 1);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) waitpid(child, nullptr, 0);
  note("fork", child >= 0);
  bool threaded = false;
  try {
    std::thread([&] { threaded = true; }).join();
  } catch (const std::system_error&) {
  }
  note("thread", threaded);
  return found;
}

// The capability sets of this process (none or some) from its /proc/self/status, opened as
// statusFd before the sandbox hid /proc, and whether it is root.
std::string privileges(int statusFd) {
  char buf[8192];
  const ssize_t n = pread(statusFd, buf, sizeof buf, 0);
  std::istringstream status(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0));
  std::string out, line;
  while (std::getline(status, line)) {
    const size_t colon = line.find(':');
    if (line.rfind("Cap", 0) != 0 || colon == std::string::npos) continue;
    const bool none = line.find_first_not_of("0\t ", colon + 1) == std::string::npos;
    out += line.substr(0, colon) + (none ? ":none " : ":some ");
  }
  return out + "root:" + (getuid() == 0 || geteuid() == 0 ? "yes" : "no");
}

TEST(Sandbox, LeavesComputingReadingTheGameAndAChildButNoWritesNetworkOrPrograms) {
  const testsupport::TempFolder folder("sandbox");
  const fs::path& dir = folder.path();
  fs::create_directories(dir / "game");
  std::ofstream(dir / "game/data.bin") << "QRX";
  std::ofstream(dir / "secret") << "no";
  // Readable by anyone, as an installed game is: a root process reads it as nobody.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(out[0]);
    std::string error;
    scores::SandboxReport report;
    const int statusFd = open("/proc/self/status", O_RDONLY);
    if (!scores::enterSandbox({(dir / "game").string()}, report, error)) _exit(100);
    std::string found = std::string(report.landlock ? "landlock " : "") + probe(dir / "game", dir / "secret") + "| " +
                        privileges(statusFd);
    if (write(out[1], found.data(), found.size()) != static_cast<ssize_t>(found.size())) _exit(102);
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const bool landlock = text.rfind("landlock ", 0) == 0;
  const std::string expected =
      std::string("read-inside:yes read-outside:") + (landlock ? "no" : "yes") +
      " write-inside:no create:no socket:no unix-socket:no signal-parent:no exec:no memory:yes fork:no thread:yes ";
  EXPECT_EQ(text, (landlock ? "landlock " : "") + expected +
                      "| CapInh:none CapPrm:none CapEff:none CapBnd:none CapAmb:none root:no");
  if (!landlock) std::printf("This kernel has no Landlock: files outside the game folder stay readable.\n");
}

// quorix-scores-verify run from a shell, as someone trying it out would: the journal from a file
// or the terminal, the answer to a file or the terminal. It says what it is and how it is run,
// and exits; under its file-size limit an answer written to a file would end it with SIGXFSZ.
TEST(VerifierByHand, SaysWhatItIsAndExitsInsteadOfDyingOfASignal) {
  char pattern[] = "/tmp/quorix-by-hand-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  std::ofstream(dir / "journal.qrj") << "QRJ not much of a journal";
  int terminal = -1, side = -1;
  ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
  struct Case {
    const char* what;
    bool inFromTerminal, outToTerminal;
  } cases[] = {
      {"from a file to a file", false, false},
      {"from a file to the terminal", false, true},
      {"from the terminal to a file", true, false},
  };
  for (const Case& c : cases) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int in = c.inFromTerminal ? side : open((dir / "journal.qrj").c_str(), O_RDONLY);
      const int out = c.outToTerminal ? side : open((dir / "answer").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((dir / "said").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(100);
      execl(QUORIX_SCORES_VERIFIER, QUORIX_SCORES_VERIFIER, "5", QUORIX_GAME_FOLDER, nullptr);
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(WIFSIGNALED(status)) << c.what << ": " << strsignal(WTERMSIG(status));
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.what;
    std::ifstream said(dir / "said");
    const std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("quorix-scores, which starts it"), std::string::npos) << c.what << ": " << text;
    EXPECT_NE(text.find("standard input"), std::string::npos) << c.what << ": " << text;
  }
  close(terminal);
  close(side);
  fs::remove_all(dir);
}

// A verifier whose server is killed outright goes with it, whatever it is doing (here: waiting for
// the rest of a journal that another process holds the pipe of).
TEST(VerifierProcess, GoesWithAServerKilledOutright) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    if (fork() == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      char* const argv[] = {const_cast<char*>(QUORIX_SCORES_VERIFIER), const_cast<char*>("1"),
                            const_cast<char*>("/nowhere"), nullptr};
      execv(argv[0], argv);
      _exit(127);
    }
    for (;;) pause();
  }
  // The verifier: the server's child, once it runs the verifier's program and has had time to start.
  pid_t verifier = -1;
  for (int i = 0; i < 500 && verifier < 0; ++i) {
    std::ifstream children("/proc/" + std::to_string(server) + "/task/" + std::to_string(server) + "/children");
    pid_t child = -1;
    std::error_code ec;
    if (children >> child &&
        fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) == fs::path(QUORIX_SCORES_VERIFIER))
      verifier = child;
    else
      usleep(10000);
  }
  ASSERT_GT(verifier, 0);
  usleep(300000);
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(verifier) + "/stat");
    std::string pid, name, state;
    gone = !(stat >> pid >> name >> state) || state == "Z";
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone) << "the verifier runs on without its server";
  if (!gone) kill(verifier, SIGKILL);
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

}  // namespace
