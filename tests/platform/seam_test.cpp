// What every backend answers alike at the seam: one suite, typed over the backend it is built
// with (seam_headless_tests on the headless backend, seam_sdl_tests on SDL's dummy drivers). A
// difference between the two is a replay that plays one way and runs the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/window.h"

#if defined(SEAM_ON_SDL)
#include <SDL.h>
#else
#include "platform/headless/headless.h"
#endif

using platform::Message;
using platform::MessageType;

namespace {

#if defined(SEAM_ON_SDL)
struct SdlBackend {
  static void start() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  // Real time passes.
  static void pass(uint32_t ms) { SDL_Delay(ms); }
};
using Backends = ::testing::Types<SdlBackend>;
#else
struct HeadlessBackend {
  static void start() {}
  // Virtual time passes.
  static void pass(uint32_t ms) { headless::advance(ms); }
};
using Backends = ::testing::Types<HeadlessBackend>;
#endif

std::vector<Message> sent;  // what the window procedure was given

long recordMessage(const Message& message) {
  sent.push_back(message);
  return 0;
}

template <class Backend>
class Seam : public ::testing::Test {
 protected:
  void SetUp() override {
    Backend::start();
    sent.clear();
    ASSERT_TRUE(platform::createWindow("Quorix", recordMessage));
  }
  void TearDown() override {
    platform::destroyWindow();
    Message m;
    while (platform::peekMessage() && platform::getMessage(m)) {
    }
  }
};
TYPED_TEST_SUITE(Seam, Backends);

bool sameMessage(const Message& a, const Message& b) {
  return a.type == b.type && a.value == b.value && a.position == b.position;
}

TYPED_TEST(Seam, PostedMessagesComeBackInOrderUntilTheQuitWithItsCode) {
  const std::vector<Message> posted = {
      {MessageType::KeyDown, vk::Left, 0},
      {MessageType::KeyUp, vk::Left, 0},
      {MessageType::LeftButtonDown, 0, 120 | 340 << 16},
      {MessageType::RightButtonDown, 0, 5 | 6 << 16},
  };
  for (const Message& m : posted) platform::postMessage(m);
  platform::postQuitMessage(5);
  platform::postMessage({MessageType::KeyDown, vk::Return, 0});  // behind the quit

  ASSERT_TRUE(platform::peekMessage());
  std::vector<Message> got;
  Message m;
  while (platform::getMessage(m)) got.push_back(m);
  EXPECT_EQ(m.type, MessageType::Quit);
  EXPECT_EQ(m.value, 5u) << "the quit carries its exit code";
  // The window system may add messages of its own (activation); ours keep their order among them.
  size_t next = 0;
  for (const Message& g : got)
    if (next < posted.size() && sameMessage(g, posted[next])) ++next;
  EXPECT_EQ(next, posted.size()) << "posted messages come back in the order posted";
  ASSERT_TRUE(platform::getMessage(m)) << "what was posted after the quit still waits";
  EXPECT_EQ(m.value, vk::Return);
}

TYPED_TEST(Seam, CloseDestroysTheWindowOnceSendingDestroy) {
  EXPECT_TRUE(platform::windowExists());
  sent.clear();
  EXPECT_EQ(platform::defaultHandling({MessageType::Close, 0, 0}), 0);
  EXPECT_FALSE(platform::windowExists());
  int destroys = 0;
  for (const Message& m : sent) destroys += m.type == MessageType::Destroy;
  EXPECT_EQ(destroys, 1);
  platform::destroyWindow();
  platform::defaultHandling({MessageType::Close, 0, 0});
  destroys = 0;
  for (const Message& m : sent) destroys += m.type == MessageType::Destroy;
  EXPECT_EQ(destroys, 1) << "a window that is gone is not destroyed again";
  EXPECT_EQ(platform::defaultHandling({MessageType::KeyDown, vk::Up, 0}), 0) << "other messages are left alone";
}

TYPED_TEST(Seam, TheClocksRunForward) {
  const uint32_t before = platform::tickCount();
  const int64_t secondsBefore = platform::currentTimeSeconds();
  TypeParam::pass(40);
  const uint32_t after = platform::tickCount();
  EXPECT_GE(after - before, 40u);
  EXPECT_LT(after - before, 10000u);
  EXPECT_GE(platform::currentTimeSeconds(), secondsBefore);
  EXPECT_GE(secondsBefore, 946684800) << "a time after 2000-01-01";
  const platform::LocalTime t = platform::localTime();
  EXPECT_GE(t.year, 2000);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31) << t.month << "/" << t.day;
  EXPECT_TRUE(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 61);
  EXPECT_TRUE(t.milliseconds >= 0 && t.milliseconds < 1000);
}

TYPED_TEST(Seam, ShowingTheWindowActivatesTheGameAtOnce) {
  sent.clear();
  platform::showWindow();
  bool activated = false;
  for (const Message& m : sent) activated |= m.type == MessageType::ActivateApp && m.value == 1;
  EXPECT_TRUE(activated) << "the activation is sent to the window procedure while showWindow runs";
}

TYPED_TEST(Seam, TheKeyboardIsClaimedInTheForegroundAndReadOnlyWhileClaimed) {
  ASSERT_TRUE(platform::createKeyboardDevice());
  EXPECT_FALSE(platform::claimKeyboard()) << "a window not shown yet is not in the foreground";
  platform::showWindow();
  ASSERT_TRUE(platform::claimKeyboard());
  uint8_t state[256];
  std::fill(std::begin(state), std::end(state), uint8_t{0xAA});
  ASSERT_TRUE(platform::readKeyboardState(state));
  for (int key = 0; key < 256; ++key) EXPECT_EQ(state[key] & 0x80, 0) << "key " << key << " is up";
  platform::unclaimKeyboard();
  EXPECT_FALSE(platform::readKeyboardState(state)) << "an unclaimed device reads nothing";
  EXPECT_TRUE(platform::claimKeyboard()) << "the device can be claimed again";
  EXPECT_TRUE(platform::readKeyboardState(state));
  platform::unclaimKeyboard();
  platform::releaseKeyboardDevice();
}

TYPED_TEST(Seam, TheScreenHasASize) {
  EXPECT_GT(platform::screenWidth(), 0);
  EXPECT_GT(platform::screenHeight(), 0);
}

}  // namespace
