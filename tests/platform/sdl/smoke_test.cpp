// The real game on a virtual X display: it covers the screen with its picture between black bars,
// RETURN starts a game, the held left arrow moves the falling piece to the wall, and
// F12 ends the program with exit code 0 after the farewell picture. Runs a copy of the staged game
// folder; skips when that folder or the X tools are missing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kScreenW = 1280, kScreenH = 720;
// Where the 800 x 600 picture lands on that screen: scaled by 1.2 between bars 160 wide.
constexpr int kPictureX = 160, kPictureW = 960;
constexpr double kScale = 1.2;

int toScreenX(int gameX) { return kPictureX + static_cast<int>(gameX * kScale); }
int toScreenY(int gameY) { return static_cast<int>(gameY * kScale); }

// A process of the test, ended with the test however the test ends.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  // Starts argv in cwd with extra environment entries, output to logFile (or inherited).
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd = "",
             const std::string& logFile = "") {
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setpgid(0, 0);
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      for (const auto& entry : env) putenv(const_cast<char*>(entry.c_str()));
      if (!logFile.empty()) {
        const int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
          dup2(fd, 1);
          dup2(fd, 2);
          close(fd);
        }
      }
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    return true;
  }

  // The exit code once the process has ended within timeout; nothing while it still runs.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    if (exited_) return status_;
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      if (r < 0 || std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
  }

  bool running() { return pid_ > 0 && !wait(0ms); }

  void stop() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGTERM);
    if (!wait(3000ms)) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      wait(3000ms);
    }
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

struct Output {
  int status = -1;
  std::string text;
};

// Runs a short command to its end and collects what it prints.
Output run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    for (const auto& entry : env) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  Output out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.text.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  size_t start = 0;
  while (start <= rest.size()) {
    const size_t end = rest.find(':', start);
    const std::string dir = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// What the staged folder lacks for the game to reach its menu, or empty.
std::string missingFromStage(const fs::path& stage) {
  if (access((stage / "game").c_str(), X_OK) != 0) return "game";
  if (!fs::exists(stage / "data" / "PalvexWebEntrance")) return "data/PalvexWebEntrance";
  for (const char* picture : {"titlenew", "resurs", "thank"}) {
    const fs::path bmp = stage / "data" / (std::string(picture) + ".bmp");
    const fs::path jpg = stage / "data" / (std::string(picture) + ".jpg");
    if (!fs::exists(bmp) && !fs::exists(jpg)) return "data/" + std::string(picture) + " picture";
  }
  for (const char* bitmap : {"Blocks.bmp", "loading.bmp", "Newgame.bmp"})
    if (!fs::exists(stage / "data" / bitmap)) return std::string("data/") + bitmap;
  return {};
}

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

struct Shot {
  std::vector<uint8_t> rgb;
  bool ok() const { return rgb.size() == static_cast<size_t>(kScreenW) * kScreenH * 3; }
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * kScreenW + x) * 3]; }
  bool black(int x, int y) const {
    const uint8_t* p = at(x, y);
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
  }
  // The bright, strongly coloured pixels of the blocks (the well behind them is dark).
  bool block(int x, int y) const {
    const uint8_t* p = at(x, y);
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return hi >= 128 && hi - lo >= 64;
  }
};

class SdlGame : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* stageDir = std::getenv("QUORIX_STAGE");
    if (!stageDir || !*stageDir) GTEST_SKIP() << "QUORIX_STAGE names no game folder";
    const std::string missing = missingFromStage(stageDir);
    if (!missing.empty()) GTEST_SKIP() << "the staged game folder has no " << missing;
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";

    char folder[] = "/tmp/quorix-smoke-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir = folder;
    fs::copy(stageDir, dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    startXvfb();
  }

  void TearDown() override {
    game.stop();
    xvfb.stop();
    if (!dir.empty()) {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  }

  // A virtual screen on a display number the server picks itself (no clash with other tests).
  void startXvfb() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string size = std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24";
    ASSERT_TRUE(
        xvfb.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size, "-noreset", "-nolisten", "tcp"},
                   {}, "", (dir / "xvfb.log").string()));
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      if (poll(&p, 1, 200) > 0) {
        char c[16];
        const ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, static_cast<size_t>(n));
      }
    }
    close(fds[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
    display = "DISPLAY=:" + number.substr(0, number.find('\n'));
  }

  Output x(std::vector<std::string> argv) { return run(argv, {display}); }

  Shot screenshot() {
    const fs::path file = dir / "shot.rgb";
    Shot shot;
    if (x({"import", "-window", "root", "-depth", "8", "rgb:" + file.string()}).status != 0) return shot;
    std::ifstream in(file, std::ios::binary);
    shot.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return shot;
  }

  std::string gameLog() {
    std::ifstream in(dir / "game.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The blocks in the well below the border strip at the top: the first piece, alone in the well.
  Box pieceBox(const Shot& shot) {
    Box box;
    for (int y = toScreenY(40); y < toScreenY(562); ++y)
      for (int x = toScreenX(310); x < toScreenX(604); ++x)
        if (shot.block(x, y)) {
          box.left = std::min(box.left, x);
          box.right = std::max(box.right, x);
          box.top = std::min(box.top, y);
          box.bottom = std::max(box.bottom, y);
        }
    return box;
  }

  // The falling piece once it shows whole: no wider than a piece (the menu's items are), and the
  // same size in two pictures a moment apart.
  Box settledPiece() {
    const int widest = 4 * static_cast<int>(30 * kScale) + 2;
    Box previous;
    for (int i = 0; i < 60; ++i) {
      const Shot shot = screenshot();
      if (!shot.ok()) return {};
      const Box box = pieceBox(shot);
      if (!box.empty() && box.width() <= widest && !previous.empty() && box.width() == previous.width() &&
          box.height() == previous.height() && box.top > toScreenY(40) + 2)
        return box;
      previous = box;
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  // Long enough for the game's own key repeat to take the piece to the wall, however busy the
  // machine is.
  void holdLeft() {
    x({"xdotool", "keydown", "Left"});
    std::this_thread::sleep_for(800ms);
    x({"xdotool", "keyup", "Left"});
  }

  fs::path dir;
  std::string display;
  Child xvfb;
  Child game;
};

TEST_F(SdlGame, StartsPlaysAndQuits) {
  // The pointer waits in the corner, over the bar: the game's cursor starts at (0, 0) and the
  // highlight stays on New game.
  ASSERT_EQ(x({"xdotool", "mousemove", "0", "0"}).status, 0);
  ASSERT_TRUE(game.start({"./game"}, {display, "SDL_AUDIODRIVER=dummy"}, dir.string(), (dir / "game.log").string()));

  std::string window;
  for (int i = 0; i < 300 && window.empty(); ++i) {
    ASSERT_TRUE(game.running()) << "the game ended early:\n" << gameLog();
    const Output found = x({"xdotool", "search", "--name", "^Quorix$"});
    if (found.status == 0)
      window = found.text.substr(0, found.text.find('\n'));
    else
      std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(window.empty()) << "no window named Quorix";
  const std::string geometry = x({"xdotool", "getwindowgeometry", window}).text;
  EXPECT_NE(geometry.find("Position: 0,0"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 1280x720"), std::string::npos) << geometry;

  // The menu: picture in the middle, black bars beside it.
  Shot menu;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(game.running()) << "the game ended early:\n" << gameLog();
    menu = screenshot();
    if (menu.ok() && !menu.black(toScreenX(400), toScreenY(20)) && !menu.black(toScreenX(100), toScreenY(100))) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(menu.ok());
  int lit = 0, litBars = 0;
  for (int y = 0; y < kScreenH; y += 4)
    for (int xx = 0; xx < kScreenW; xx += 4) {
      const bool bar = xx < kPictureX || xx >= kPictureX + kPictureW;
      if (!menu.black(xx, y)) (bar ? litBars : lit) += 1;
    }
  EXPECT_EQ(litBars, 0) << "the bars beside the picture are not black";
  EXPECT_GT(lit, (kPictureW / 4) * (kScreenH / 4) / 2) << "the picture is mostly black";

  // RETURN starts a new game: the menu goes and a piece falls in the well.
  ASSERT_EQ(x({"xdotool", "key", "Return"}).status, 0);
  const Box before = settledPiece();
  ASSERT_FALSE(before.empty()) << "no falling piece after RETURN";
  const int cell = static_cast<int>(30 * kScale);

  ASSERT_GT(before.left, toScreenX(307) + cell) << "the piece starts at the wall";
  holdLeft();
  const Box after = settledPiece();
  ASSERT_FALSE(after.empty());
  const int shift = before.left - after.left;
  EXPECT_GE(shift, cell - 3) << "the held left arrow moved the piece";
  EXPECT_LE(std::min(shift % cell, cell - shift % cell), 3) << "by whole columns: " << shift;
  EXPECT_NEAR(before.right - after.right, shift, 3);
  EXPECT_LT(after.left, toScreenX(307) + cell) << "as far as the wall";
  EXPECT_GE(after.top, before.top) << "the piece went on falling";

  // F12: the farewell picture, then the program ends by itself with exit code 0.
  ASSERT_EQ(x({"xdotool", "key", "F12"}).status, 0);
  std::this_thread::sleep_for(1s);
  const Shot farewell = screenshot();
  ASSERT_TRUE(farewell.ok());
  int changed = 0;
  for (int y = 0; y < kScreenH; y += 8)
    for (int xx = kPictureX; xx < kPictureX + kPictureW; xx += 8) {
      const uint8_t *a = farewell.at(xx, y), *b = menu.at(xx, y);
      changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
    }
  EXPECT_GT(changed, (kPictureW / 8) * (kScreenH / 8) / 4) << "no farewell picture";
  const std::optional<int> exitCode = game.wait(20s);
  ASSERT_TRUE(exitCode.has_value()) << "the game did not end after F12";
  EXPECT_EQ(*exitCode, 0) << gameLog();
}

}  // namespace
