// Telling whether a window manager runs, on a private Xvfb display: none at first; then a
// stand-in that names its check window on the root window the way a running manager does; then
// names that no longer hold (the window gone, a window naming another).
#include <SDL.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/sdl/backend.h"

namespace {

class PrivateDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) GTEST_SKIP() << "Xvfb did not start";
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("Quorix", 0, 0, 200, 100, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    x_ = XOpenDisplay(name_.c_str());
    ASSERT_NE(x_, nullptr);
    check_ = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

  // Sets the check property of `on` to `named`.
  void name(Window on, Window named) {
    XChangeProperty(x_, on, check_, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&named), 1);
    XSync(x_, False);
  }
  Window makeWindow() {
    const Window made = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
    XSync(x_, False);
    return made;
  }

  pid_t server_ = -1;
  std::string name_;
  SDL_Window* window_ = nullptr;
  Display* x_ = nullptr;
  Atom check_ = None;
};

TEST_F(PrivateDisplay, WindowManagerIsToldByItsCheckWindow) {
  EXPECT_FALSE(sdl::windowManagerRuns(window_)) << "a bare display";

  const Window manager = makeWindow();
  name(DefaultRootWindow(x_), manager);
  name(manager, manager);
  EXPECT_TRUE(sdl::windowManagerRuns(window_)) << "the check window names itself";

  const Window other = makeWindow();
  name(manager, other);
  EXPECT_FALSE(sdl::windowManagerRuns(window_)) << "the check window names another";

  name(manager, manager);
  XDestroyWindow(x_, manager);
  XSync(x_, False);
  EXPECT_FALSE(sdl::windowManagerRuns(window_)) << "the manager has gone, its name stayed on the root window";
}

}  // namespace
