// Game pads and the player's own keys, on SDL's virtual joystick, with the game window on a
// private Xvfb display (SDL's dummy video driver when Xvfb is missing): what a pad's buttons and
// stick become (key messages and the polled state) in play, in the menus and while a name is
// typed; pads plugged in and out; controls.ini rebinding keys and buttons.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/sdl/backend.h"
#include "platform/window.h"

using platform::KeyContext;
using platform::Message;
using platform::MessageType;

namespace {

long ignoreMessages(const Message&) { return 0; }

// A key message in short: +K down, -K up.
std::string describe(const Message& m) {
  std::string key;
  switch (m.value) {
    case vk::Left: key = "Left"; break;
    case vk::Right: key = "Right"; break;
    case vk::Up: key = "Up"; break;
    case vk::Down: key = "Down"; break;
    case vk::Return: key = "Return"; break;
    case vk::Escape: key = "Escape"; break;
    case vk::Back: key = "Back"; break;
    case vk::Space: key = "Space"; break;
    default: key = std::string(1, static_cast<char>(m.value));
  }
  if (m.type == MessageType::KeyDown) return "+" + key;
  if (m.type == MessageType::KeyUp) return "-" + key;
  return "?" + key;
}

// Xvfb on a display number of its own choosing, for the whole suite; 0 when none could be started.
pid_t xvfb = 0;
std::string xDisplay;

void startXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  char number[16] = {};
  ssize_t got = 0;
  while (got < 15) {
    const ssize_t n = read(fds[0], number + got, 1);
    if (n <= 0 || number[got] == '\n') break;
    got += n;
  }
  close(fds[0]);
  number[got > 0 && number[got - 1] == '\n' ? got - 1 : got] = '\0';
  if (number[0] == '\0') {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return;
  }
  xvfb = pid;
  xDisplay = std::string(":") + number;
}

class Gamepad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startXvfb(); }
  static void TearDownTestSuite() {
    if (!xvfb) return;
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    xvfb = 0;
  }

  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("quorix-pad-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    if (pad_) SDL_JoystickClose(pad_);
    platform::destroyWindow();
    drain();
    SDL_Quit();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  // The window (reading controls.ini, when written), with one virtual pad plugged in.
  void start(const std::string& controls = "") {
    if (!controls.empty()) std::ofstream("controls.ini") << controls;
    if (xvfb) {
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("DISPLAY", xDisplay.c_str(), 1);
    } else {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    // Without a window manager the window may not get the keyboard focus, without which SDL
    // drops pad events.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    if (xvfb) {
      ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    }
    ASSERT_TRUE(platform::createWindow("Quorix", ignoreMessages));
    platform::showWindow();
    ASSERT_TRUE(platform::createKeyboardDevice());
    ASSERT_TRUE(platform::claimKeyboard());
    plug();
    drain();
  }
  void plug() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index));
    pad_ = SDL_JoystickOpen(index);
    ASSERT_NE(pad_, nullptr) << SDL_GetError();
  }
  void unplug() {
    const SDL_JoystickID id = SDL_JoystickInstanceID(pad_);
    SDL_JoystickClose(pad_);
    pad_ = nullptr;
    int index = 0;
    while (index < SDL_NumJoysticks() && SDL_JoystickGetDeviceInstanceID(index) != id) ++index;
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  }
  void button(SDL_GameControllerButton b, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, b, down ? SDL_PRESSED : SDL_RELEASED), 0);
    SDL_JoystickUpdate();
  }
  void press(SDL_GameControllerButton b) {
    button(b, true);
    button(b, false);
  }
  void stickX(Sint16 value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX, value), 0);
    SDL_JoystickUpdate();
  }
  static void context(KeyContext c) { platform::setKeyContext(c); }

  // Every key message now in the queue, in short.
  static std::vector<std::string> drain() {
    std::vector<std::string> out;
    Message m;
    while (platform::peekMessage()) {
      if (!platform::getMessage(m)) break;
      if (m.type == MessageType::KeyDown || m.type == MessageType::KeyUp || m.type == MessageType::Other)
        out.push_back(describe(m));
    }
    return out;
  }
  static bool held(int deviceKey) {
    uint8_t state[256];
    return platform::readKeyboardState(state) && (state[deviceKey] & 0x80);
  }
  static void pushKey(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(sdl::gameWindow());
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  using Keys = std::vector<std::string>;
  SDL_Joystick* pad_ = nullptr;
  std::filesystem::path folder_, previous_;
};

TEST_F(Gamepad, ButtonsStandForKeysByContext) {
  start();
  const struct {
    KeyContext context;
    SDL_GameControllerButton button;
    const char* down;
  } cases[] = {
      {KeyContext::Play, SDL_CONTROLLER_BUTTON_A, "Up"},
      {KeyContext::Play, SDL_CONTROLLER_BUTTON_B, "Down"},
      {KeyContext::Play, SDL_CONTROLLER_BUTTON_START, "Escape"},
      {KeyContext::Play, SDL_CONTROLLER_BUTTON_DPAD_LEFT, "Left"},
      {KeyContext::Play, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "Right"},
      {KeyContext::Play, SDL_CONTROLLER_BUTTON_DPAD_UP, "Up"},
      {KeyContext::Play, SDL_CONTROLLER_BUTTON_DPAD_DOWN, "Down"},
      {KeyContext::Menu, SDL_CONTROLLER_BUTTON_A, "Return"},
      {KeyContext::Menu, SDL_CONTROLLER_BUTTON_B, "Escape"},
      {KeyContext::Menu, SDL_CONTROLLER_BUTTON_START, "Escape"},
      {KeyContext::Menu, SDL_CONTROLLER_BUTTON_DPAD_UP, "Up"},
      {KeyContext::Menu, SDL_CONTROLLER_BUTTON_DPAD_DOWN, "Down"},
  };
  for (const auto& c : cases) {
    context(c.context);
    press(c.button);
    EXPECT_EQ(drain(), (Keys{std::string("+") + c.down, std::string("-") + c.down}))
        << SDL_GameControllerGetStringForButton(c.button) << " in context " << static_cast<int>(c.context);
  }
  context(KeyContext::Play);
  press(SDL_CONTROLLER_BUTTON_X);
  EXPECT_EQ(drain(), Keys{}) << "a button bound to nothing";
}

// Held, a pad input holds its key in the polled state, where the game's own repeat reads it.
TEST_F(Gamepad, HeldInputsHoldTheirKeys) {
  start();
  context(KeyContext::Play);
  button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_EQ(drain(), Keys{"+Down"});
  EXPECT_TRUE(held(scan::Down));
  // The game goes to its menu meanwhile: the release still lets go of what was pressed.
  context(KeyContext::Menu);
  button(SDL_CONTROLLER_BUTTON_B, false);
  EXPECT_EQ(drain(), Keys{"-Down"});
  EXPECT_FALSE(held(scan::Down));

  context(KeyContext::Play);
  stickX(-20000);
  EXPECT_EQ(drain(), Keys{"+Left"});
  EXPECT_TRUE(held(scan::Left));
  stickX(-14000);  // between the marks: still pushed
  EXPECT_EQ(drain(), Keys{});
  EXPECT_TRUE(held(scan::Left));
  stickX(0);
  EXPECT_EQ(drain(), Keys{"-Left"});
  EXPECT_FALSE(held(scan::Left));
  stickX(32767);
  EXPECT_EQ(drain(), Keys{"+Right"});
  stickX(-32768);  // straight across
  EXPECT_EQ(drain(), (Keys{"-Right", "+Left"}));

  // The pad and the keyboard hold the same key: it is down until both let go.
  pushKey(SDL_SCANCODE_LEFT, true);
  drain();
  stickX(0);
  drain();
  EXPECT_TRUE(held(scan::Left));
  pushKey(SDL_SCANCODE_LEFT, false);
  drain();
  EXPECT_FALSE(held(scan::Left));
}

TEST_F(Gamepad, PluggedInDuringPlayAndPulledOutWhileHeld) {
  start();
  context(KeyContext::Play);
  plug();  // a second pad, plugged in now
  drain();
  button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_EQ(drain(), Keys{"+Down"});
  unplug();
  EXPECT_EQ(drain(), Keys{"-Down"});
  EXPECT_FALSE(held(scan::Down));
}

TEST_F(Gamepad, NameTypedWithThePad) {
  start();
  context(KeyContext::NameEntry);
  const struct {
    SDL_GameControllerButton button;
    Keys typed;
  } steps[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {"+A", "-A"}},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {"+Back", "-Back", "+B", "-B"}},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {"+Back", "-Back", "+A", "-A"}},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {"+Back", "-Back", "+Space", "-Space"}},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {"+Space", "-Space"}},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {"+Back", "-Back"}},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {"+Back", "-Back", "+A", "-A"}},
      {SDL_CONTROLLER_BUTTON_START, {"+Return", "-Return"}},
  };
  for (const auto& s : steps) {
    press(s.button);
    EXPECT_EQ(drain(), s.typed) << SDL_GameControllerGetStringForButton(s.button);
  }
  // Letters typed on the keyboard are the pad's to change too.
  pushKey(SDL_SCANCODE_Q, true);
  pushKey(SDL_SCANCODE_Q, false);
  drain();
  press(SDL_CONTROLLER_BUTTON_DPAD_UP);
  EXPECT_EQ(drain(), (Keys{"+Back", "-Back", "+R", "-R"}));
  // Twelve letters are all a name takes.
  for (int i = 0; i < 15; ++i) press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  const Keys added = drain();
  EXPECT_EQ(added.size(), 2u * 10);  // "AR" and ten more
  // A new name starts from nothing.
  context(KeyContext::Menu);
  context(KeyContext::NameEntry);
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_EQ(drain(), (Keys{"+A", "-A"}));
}

TEST_F(Gamepad, ControlsFileRebindsKeysAndButtons) {
  start("[keys]\nrotate = W\ndrop = S, Space\nleft = Right\nright = Left\n[pad]\nrotate = x\n");
  context(KeyContext::Play);
  const struct {
    SDL_Scancode key;
    const char* stands;
  } keys[] = {{SDL_SCANCODE_W, "Up"},       {SDL_SCANCODE_S, "Down"},     {SDL_SCANCODE_SPACE, "Down"},
              {SDL_SCANCODE_RIGHT, "Left"}, {SDL_SCANCODE_LEFT, "Right"}, {SDL_SCANCODE_UP, "Up"}};
  for (const auto& k : keys) {
    pushKey(k.key, true);
    pushKey(k.key, false);
    EXPECT_EQ(drain(), (Keys{std::string("+") + k.stands, std::string("-") + k.stands})) << SDL_GetScancodeName(k.key);
  }
  pushKey(SDL_SCANCODE_RIGHT, true);
  drain();
  EXPECT_TRUE(held(scan::Left));
  EXPECT_FALSE(held(scan::Right));
  pushKey(SDL_SCANCODE_RIGHT, false);
  drain();
  // While a name is typed the keys are letters again.
  context(KeyContext::NameEntry);
  pushKey(SDL_SCANCODE_W, true);
  pushKey(SDL_SCANCODE_W, false);
  EXPECT_EQ(drain(), (Keys{"+W", "-W"}));

  context(KeyContext::Play);
  press(SDL_CONTROLLER_BUTTON_X);
  EXPECT_EQ(drain(), (Keys{"+Up", "-Up"}));
  press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(drain(), Keys{}) << "rotate is on X now";
}

}  // namespace
