// The SDL window's message queue, on SDL's dummy video driver: SDL events go in, the game's
// messages come out, in order, with activation taking the keyboard device and the display away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/screen.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/sdl/backend.h"
#include "platform/window.h"

using platform::Message;
using platform::MessageType;

namespace {

std::vector<Message> received;  // what the window procedure was given, sent or dispatched
bool windowAliveDuringDestroy = true;

long windowProc(const Message& message) {
  received.push_back(message);
  if (message.type == MessageType::Destroy) {
    windowAliveDuringDestroy = platform::windowExists();
    platform::postQuitMessage(7);
  }
  return 0;
}

}  // namespace

// The display's side of a lost foreground: its flip chain is lost (1) or not (0).
int surfacesLost() { return platform::isSurfaceLost(platform::primarySurface()) ? 1 : 0; }

namespace {

class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    received.clear();
    ASSERT_TRUE(platform::createWindow("Quorix", windowProc));
    ASSERT_TRUE(platform::createDisplayObject() && platform::setDisplayMode(800, 600, 16) &&
                platform::createPrimarySurface(1));
    platform::showWindow();
    SDL_GetWindowSize(sdl::gameWindow(), &desktopW, &desktopH);
    ASSERT_TRUE(platform::createKeyboardDevice());
  }
  void TearDown() override {
    platform::releaseDisplay();
    platform::destroyWindow();
    // Whatever the test left queued goes with it.
    Message m;
    while (platform::peekMessage() && platform::getMessage(m)) {
    }
    SDL_Quit();
  }

  static void pushKey(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(sdl::gameWindow());
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(scancode);
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) e.key.keysym.sym = 'a' + (scancode - SDL_SCANCODE_A);
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void pushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(sdl::gameWindow());
    e.window.event = what;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void pushClick(Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(sdl::gameWindow());
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Every message now in the queue, in order.
  static std::vector<Message> drain() {
    std::vector<Message> out;
    Message m;
    while (platform::peekMessage()) {
      const bool more = platform::getMessage(m);
      out.push_back(m);
      if (!more) break;
    }
    return out;
  }
  static bool leftHeld() {
    uint8_t state[256];
    return platform::readKeyboardState(state) && (state[scan::Left] & 0x80);
  }

  int desktopW = 0, desktopH = 0;
};

TEST_F(SdlWindow, ShowingActivatesAtOnce) {
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].type, MessageType::ActivateApp);
  EXPECT_EQ(received[0].value, 1u);
  EXPECT_TRUE(platform::screen::inForeground());
  EXPECT_TRUE(platform::claimKeyboard());
  EXPECT_EQ(platform::screenWidth(), desktopW);
  EXPECT_EQ(platform::screenHeight(), desktopH);
}

struct KeyCase {
  const char* what;
  SDL_Scancode scancode;
  bool down;
  Uint16 mod;
  bool repeat;
  // The message expected, or none (Other with 0 means: nothing at all).
  MessageType type;
  uint32_t value;
};

TEST_F(SdlWindow, KeysBecomeMessages) {
  const KeyCase cases[] = {
      {"up", SDL_SCANCODE_UP, true, KMOD_NONE, false, MessageType::KeyDown, vk::Up},
      {"up again, repeated by the system", SDL_SCANCODE_UP, true, KMOD_NONE, true, MessageType::KeyDown, vk::Up},
      {"up released", SDL_SCANCODE_UP, false, KMOD_NONE, false, MessageType::KeyUp, vk::Up},
      {"space released", SDL_SCANCODE_SPACE, false, KMOD_NONE, false, MessageType::KeyUp, vk::Space},
      {"letter", SDL_SCANCODE_Q, true, KMOD_NONE, false, MessageType::KeyDown, vk::LetterA + 16},
      {"keypad digit", SDL_SCANCODE_KP_5, true, KMOD_NONE, false, MessageType::KeyDown, vk::Numpad0 + 5},
      {"F12", SDL_SCANCODE_F12, true, KMOD_NONE, false, MessageType::KeyDown, vk::F12},
      {"with Alt a key is the system's", SDL_SCANCODE_1, true, KMOD_LALT, false, MessageType::Other, vk::Digit0 + 1},
      {"Alt+F4 asks to close", SDL_SCANCODE_F4, true, KMOD_LALT, false, MessageType::Close, 0},
      {"a key without a code", SDL_SCANCODE_AUDIOPLAY, true, KMOD_NONE, false, MessageType::Other, 0},
  };
  for (const auto& c : cases) {
    pushKey(c.scancode, c.down, c.mod, c.repeat);
    const std::vector<Message> got = drain();
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0].type, c.type) << c.what;
    EXPECT_EQ(got[0].value, c.value) << c.what;
  }
}

// Alt+Enter is the backend's own: the window becomes 800 x 600 and back, the game sees nothing.
TEST_F(SdlWindow, AltEnterSwitchesWindowAndBack) {
  ASSERT_TRUE(sdl::coversScreen());
  pushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);
  pushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT, true);  // its repeat does not switch back
  pushKey(SDL_SCANCODE_RETURN, false, KMOD_LALT);
  EXPECT_TRUE(drain().empty());
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl::gameWindow(), &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_FALSE(sdl::coversScreen());

  pushKey(SDL_SCANCODE_KP_ENTER, true, KMOD_RALT);
  EXPECT_TRUE(drain().empty());
  SDL_GetWindowSize(sdl::gameWindow(), &w, &h);
  EXPECT_EQ(w, desktopW);
  EXPECT_EQ(h, desktopH);
  EXPECT_TRUE(sdl::coversScreen());
}

TEST_F(SdlWindow, ClicksInGameCoordinates) {
  // The dummy desktop is 4:3 and not 800 x 600, so the picture is scaled with no bars.
  ASSERT_EQ(desktopW * 3, desktopH * 4);
  pushClick(SDL_BUTTON_LEFT, desktopW / 2, desktopH / 2);
  pushClick(SDL_BUTTON_RIGHT, desktopW - 1, 0);
  pushClick(SDL_BUTTON_MIDDLE, 5, 5);
  const std::vector<Message> got = drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, MessageType::LeftButtonDown);
  EXPECT_EQ(got[0].position & 0xFFFF, 400);
  EXPECT_EQ(got[0].position >> 16, 300);
  EXPECT_EQ(got[1].type, MessageType::RightButtonDown);
  EXPECT_EQ(got[1].position & 0xFFFF, 799);
  EXPECT_EQ(got[1].position >> 16, 0);
}

// Losing the focus: the game is told, the display is lost, the device is taken away and stays
// away after the focus comes back until the game acquires it again; keys held meanwhile do not
// stick.
TEST_F(SdlWindow, FocusIsActivation) {
  ASSERT_TRUE(platform::claimKeyboard());
  pushKey(SDL_SCANCODE_LEFT, true);
  drain();
  EXPECT_TRUE(leftHeld());

  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  std::vector<Message> got = drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, MessageType::ActivateApp);
  EXPECT_EQ(got[0].value, 0u);
  EXPECT_EQ(surfacesLost(), 1);
  EXPECT_FALSE(platform::screen::inForeground());
  uint8_t state[256];
  EXPECT_FALSE(platform::readKeyboardState(state));
  EXPECT_FALSE(platform::claimKeyboard());

  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // told once only
  EXPECT_TRUE(drain().empty());

  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  got = drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, MessageType::ActivateApp);
  EXPECT_EQ(got[0].value, 1u);
  EXPECT_TRUE(platform::screen::inForeground());
  EXPECT_FALSE(platform::readKeyboardState(state));
  ASSERT_TRUE(platform::claimKeyboard());
  EXPECT_FALSE(leftHeld());
  pushKey(SDL_SCANCODE_LEFT, true);
  drain();
  EXPECT_TRUE(leftHeld());
  EXPECT_EQ(surfacesLost(), 1);
}

// Our own message box takes the focus and gives it back: that is not another application
// becoming active, so neither the game nor its display notices. Without a display to show the
// box on, its text goes to standard error.
TEST_F(SdlWindow, OwnMessageBoxIsNotDeactivation) {
  ASSERT_TRUE(platform::claimKeyboard());
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  ::testing::internal::CaptureStderr();
  platform::messageBox(true, "Init DirectMusic Error! ", "Brannoc's SoundEngine");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Brannoc's SoundEngine: Init DirectMusic Error! \n");
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(surfacesLost(), 0);
  uint8_t state[256];
  EXPECT_TRUE(platform::readKeyboardState(state));

  // Once the window manager has had its time, the focus decides. Here nothing holds it, as when
  // the player went to another program meanwhile.
  SDL_Delay(1100);
  const std::vector<Message> got = drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, MessageType::ActivateApp);
  EXPECT_EQ(got[0].value, 0u);
  EXPECT_EQ(surfacesLost(), 1);
  EXPECT_FALSE(platform::readKeyboardState(state));
}

// The game's own posts and the window's events keep their order; closing goes through the
// window procedure's Destroy, sent while destroyWindow runs, to the Quit it posts.
TEST_F(SdlWindow, CloseEndsTheLoopInOrder) {
  received.clear();
  platform::postMessage({MessageType::Other, 1, 0});
  pushKey(SDL_SCANCODE_ESCAPE, true);
  ASSERT_TRUE(platform::peekMessage());
  platform::postMessage({MessageType::Other, 2, 0});
  pushWindowEvent(SDL_WINDOWEVENT_CLOSE);

  std::vector<uint32_t> order;
  Message m;
  bool quit = false;
  while (!quit) {
    ASSERT_TRUE(platform::peekMessage());
    if (!platform::getMessage(m)) {
      quit = true;
      break;
    }
    order.push_back(static_cast<uint32_t>(m.type) << 16 | m.value);
    windowProc(m);
    if (m.type == MessageType::Close) {
      platform::defaultHandling(m);
      // Destroy came straight through, before defaultHandling returned.
      ASSERT_FALSE(received.empty());
      EXPECT_EQ(received.back().type, MessageType::Destroy);
      EXPECT_FALSE(platform::windowExists());
    }
  }
  EXPECT_EQ(m.value, 7u);
  EXPECT_FALSE(windowAliveDuringDestroy);
  const std::vector<uint32_t> expected = {
      static_cast<uint32_t>(MessageType::Other) << 16 | 1,
      static_cast<uint32_t>(MessageType::KeyDown) << 16 | vk::Escape,
      static_cast<uint32_t>(MessageType::Other) << 16 | 2,
      static_cast<uint32_t>(MessageType::Close) << 16,
  };
  EXPECT_EQ(order, expected);
  EXPECT_EQ(sdl::gameWindow(), nullptr);
  platform::destroyWindow();  // again: harmless
  EXPECT_EQ(received.back().type, MessageType::Destroy);
}

// After the window has gone the screen and the pointer calls still answer.
TEST_F(SdlWindow, CallsAfterTheWindowIsGone) {
  platform::destroyWindow();
  EXPECT_FALSE(platform::screen::open());
  std::vector<uint16_t> picture(800 * 600, 0xFFFF);
  platform::screen::show(picture.data(), 800);
  int x = -1, y = -1;
  platform::getCursorPos(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

}  // namespace

// Without a display SDL would draw nowhere (its offscreen driver): the window is refused, so
// the game ends instead of running unseen. The dummy driver is used only when asked for.
TEST(SdlNoDisplay, NoWindow) {
  const std::string driver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  SDL_Init(SDL_INIT_EVENTS);
  EXPECT_FALSE(platform::createWindow("Quorix", windowProc));
  EXPECT_FALSE(platform::windowExists());
  SDL_Quit();
  if (!driver.empty()) setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
}
