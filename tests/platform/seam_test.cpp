// What every backend answers alike at the seam: one suite, typed over the backend it is built
// with (seam_headless_tests on the headless backend, seam_sdl_tests on SDL's dummy drivers). A
// difference between the two is a replay that plays one way and runs the other. Window, clock,
// keyboard, display, files and sound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "tests/support/temp_folder.h"

#if defined(SEAM_ON_SDL)
#include <SDL.h>

#include "platform/sdl/backend.h"
#else
#include "platform/headless/headless.h"
#endif

using platform::Message;
using platform::MessageType;

namespace {

#if defined(SEAM_ON_SDL)
// The typed suite asks three things of a backend: start() before the window is made, pass() to let
// time go by, and setForeground() to move the focus. HeadlessBackend offers the same three, so a
// test that says TypeParam::pass(40) needs no branch of its own. The members are static because
// the tests use the type itself and make no object of it.
struct SdlBackend {
  static void start() {
    // Both variables are set before SDL_Init, because SDL picks its video driver while that
    // subsystem starts. The last argument, 1, replaces a value already in the environment, so a
    // developer's own setting cannot bring up a real window.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A fatal assertion returns from the function it stands in, which is why start() and
    // setForeground() return void.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  // Real time passes.
  static void pass(uint32_t ms) { SDL_Delay(ms); }
  // The window system moves the focus away from the game or back; the window hears of it when it
  // next looks at its events.
  static void setForeground(bool on) {
    // The braces zero the fields that are not set below, so the queue never gets leftover stack
    // bytes.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(sdl::gameWindow());
    e.window.event = on ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    // SDL_PushEvent answers 1 when the event is queued, 0 when a filter drops it and a negative
    // number on error, so 1 is the one answer after which the focus change can arrive.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    // Looking at the queue makes the window take in the pushed event now. Without this the caller
    // would check its surfaces before the focus had moved.
    platform::peekMessage();
  }
};
using Backends = ::testing::Types<SdlBackend>;
#else
struct HeadlessBackend {
  // There is nothing to prepare, but Seam::SetUp calls Backend::start() on whichever backend it
  // has.
  static void start() {}
  // Virtual time passes.
  static void pass(uint32_t ms) { headless::advance(ms); }
  static void setForeground(bool on) { headless::activate(on); }
};
using Backends = ::testing::Types<HeadlessBackend>;
#endif

// Shared by all tests of the suite and filled by recordMessage. SetUp empties it, and a test that
// watches one step empties it again just before that step, so that messages from creating the
// window are not counted.
std::vector<Message> sent;  // what the window procedure was given

// Keeps a copy of the message and does nothing else. It does not pass messages on to
// defaultHandling, so a test that wants the default treatment of Close has to call that itself.
long recordMessage(const Message& message) {
  sent.push_back(message);
  return 0;
}

// Gives each test a new window and an empty record. TearDown closes sound, display and window
// after every test, also after those that never opened them, such as TheScreenHasASize, or have
// closed them already, so these calls have to bear being made with nothing to do.
template <class Backend>
class Seam : public ::testing::Test {
 protected:
  void SetUp() override {
    Backend::start();
    sent.clear();
    ASSERT_TRUE(platform::createWindow("Quorix", recordMessage));
  }
  void TearDown() override {
    platform::closeSoundOutput();
    platform::releaseDisplay();
    platform::destroyWindow();
    Message m;
    // Empties the queue so that no message reaches the next test. peekMessage is asked first, so
    // getMessage is called only when something waits; the loop also ends at a quit, for which
    // getMessage answers false.
    while (platform::peekMessage() && platform::getMessage(m)) {
    }
  }
};
TYPED_TEST_SUITE(Seam, Backends);

// Compares the three fields the tests fill in when they post, which is enough to find those
// messages among others.
bool sameMessage(const Message& a, const Message& b) {
  return a.type == b.type && a.value == b.value && a.position == b.position;
}

TYPED_TEST(Seam, PostedMessagesComeBackInOrderUntilTheQuitWithItsCode) {
  // The mouse rows pack two coordinates into one number. The shift binds tighter than the or, so
  // 120 | 340 << 16 has 120 in its low 16 bits and 340 above them, 22,282,360 in all.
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
  // getMessage answers false for the quit but still fills in m, so type and exit code can be read
  // after the loop.
  EXPECT_EQ(m.type, MessageType::Quit);
  EXPECT_EQ(m.value, 5u) << "the quit carries its exit code";
  // The window system may add messages of its own (activation); ours keep their order among them.
  size_t next = 0;
  // One index walks through the posted list and moves on only at a match, so foreign messages are
  // passed over while the order still counts. Had KeyUp come before KeyDown, it would be skipped,
  // KeyDown would match, and next would stay at 1 instead of reaching 4.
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
  // The comparison adds 1 for each Destroy and 0 for anything else.
  for (const Message& m : sent) destroys += m.type == MessageType::Destroy;
  EXPECT_EQ(destroys, 1);
  // Tries to destroy the missing window both ways, directly and through Close. The record is not
  // cleared in between, so a total of 1 below means that neither try sent a second Destroy.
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
  // The subtraction is unsigned, so it stays right when the tick counter wraps: from 0xFFFFFFF0 to
  // 0x00000018 gives 40. The upper bound is wide because a real sleep may last longer than asked.
  EXPECT_GE(after - before, 40u);
  EXPECT_LT(after - before, 10000u);
  // Equal is allowed, since 40 ms often pass within one second.
  EXPECT_GE(platform::currentTimeSeconds(), secondsBefore);
  EXPECT_GE(secondsBefore, 946684800) << "a time after 2000-01-01";
  const platform::LocalTime t = platform::localTime();
  EXPECT_GE(t.year, 2000);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31) << t.month << "/" << t.day;
  // Seconds may reach 60, which a C library's local time allows for a leap second.
  EXPECT_TRUE(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 61);
  EXPECT_TRUE(t.milliseconds >= 0 && t.milliseconds < 1000);
}

TYPED_TEST(Seam, ShowingTheWindowActivatesTheGameAtOnce) {
  sent.clear();
  platform::showWindow();
  bool activated = false;
  // The record is searched without a call to peekMessage or getMessage in between. An activation
  // that was merely queued would not be in it yet, and the test would fail.
  for (const Message& m : sent) activated |= m.type == MessageType::ActivateApp && m.value == 1;
  EXPECT_TRUE(activated) << "the activation is sent to the window procedure while showWindow runs";
}

TYPED_TEST(Seam, TheKeyboardIsClaimedInTheForegroundAndReadOnlyWhileClaimed) {
  ASSERT_TRUE(platform::createKeyboardDevice());
  EXPECT_FALSE(platform::claimKeyboard()) << "a window not shown yet is not in the foreground";
  platform::showWindow();
  ASSERT_TRUE(platform::claimKeyboard());
  uint8_t state[256];
  // 0xAA has the top bit set, the bit checked below for a key held down. A byte that
  // readKeyboardState left untouched would therefore show up as a pressed key.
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

// ---- the display

// Sets the display up in start-up's order; the window is shown, so the game is in the foreground.
bool setUpDisplay() {
  platform::showWindow();
  // The steps run from left to right and stop at the first that fails, so a later step is not
  // tried on a display that is only half set up, and the caller gets one answer for the whole
  // chain.
  return platform::createDisplayObject() && platform::queryDisplayInterface() && platform::setCooperativeLevel() &&
         platform::setDisplayMode(800, 600, 16) && platform::createPrimarySurface(1) && platform::attachBackBuffer();
}

// Paints the whole surface one raw value; false when it cannot be locked.
bool fill(platform::DisplaySurface* surface, uint16_t value) {
  const platform::LockedPixels pixels = platform::lockSurface(surface);
  if (!pixels) return false;
  // The pitch is counted in 16-bit pixels, not bytes, and may be larger than the width. Rows are
  // therefore stepped by pitch, while x stays below the surface's width.
  for (int y = 0; y < platform::surfaceHeight(surface); ++y)
    for (int x = 0; x < platform::surfaceWidth(surface); ++x) pixels.pixels[y * pixels.pitch + x] = value;
  platform::unlockSurface(surface);
  return true;
}

// The raw value at (x, y); 0xDEAD when the surface cannot be locked.
uint16_t pixelAt(platform::DisplaySurface* surface, int x, int y) {
  const platform::LockedPixels pixels = platform::lockSurface(surface);
  // No test here expects 0xDEAD, so a failed lock shows up as a wrong pixel. In particular it
  // differs from the 0 of a blank surface.
  if (!pixels) return 0xDEAD;
  const uint16_t value = pixels.pixels[y * pixels.pitch + x];
  platform::unlockSurface(surface);
  return value;
}

TYPED_TEST(Seam, TheDisplayTakesOnlyItsOneModeAndChain) {
  platform::showWindow();
  EXPECT_EQ(platform::createSurface(8, 8, platform::SurfaceMemory::System), nullptr) << "no display object yet";
  ASSERT_TRUE(platform::createDisplayObject());
  struct Mode {
    int width, height, bits;
    bool taken;
  };
  // The three refused modes differ in size or depth and come before the accepted one, so the loop
  // also shows that a refusal does not spoil the next try, and it leaves the display in 800 x 600
  // x 16 for what follows.
  for (const Mode m :
       {Mode{640, 480, 16, false}, Mode{800, 600, 32, false}, Mode{1024, 768, 16, false}, Mode{800, 600, 16, true}})
    EXPECT_EQ(platform::setDisplayMode(m.width, m.height, m.bits), m.taken)
        << m.width << "x" << m.height << "x" << m.bits;
  EXPECT_FALSE(platform::createPrimarySurface(2)) << "one back buffer is all there is";
  ASSERT_TRUE(platform::createPrimarySurface(1));
  ASSERT_TRUE(platform::attachBackBuffer());
  EXPECT_EQ(platform::surfaceWidth(platform::backBuffer()), 800);
  EXPECT_EQ(platform::surfaceHeight(platform::primarySurface()), 600);
  struct Size {
    int width, height;
    bool made;
  };
  // The sizes stand on both sides of the limits: 16384 is accepted and 16385 refused, and so are
  // zero and negative lengths.
  for (const Size z :
       {Size{0, 5, false}, Size{5, -1, false}, Size{16385, 1, false}, Size{1, 16384, true}, Size{30, 30, true}}) {
    platform::DisplaySurface* surface = platform::createSurface(z.width, z.height, platform::SurfaceMemory::System);
    EXPECT_EQ(surface != nullptr, z.made) << z.width << "x" << z.height;
    // Refused sizes pass a null pointer here, so releasing null has to do nothing. The count
    // checked after the loop then shows that neither refused nor released surfaces are still held.
    platform::releaseSurface(surface);
  }
  EXPECT_EQ(platform::offscreenSurfaceCount(), 0);
  platform::releaseDisplay();
  EXPECT_EQ(platform::primarySurface(), nullptr);
  EXPECT_EQ(platform::backBuffer(), nullptr);
}

TYPED_TEST(Seam, AFlipSwapsTheBackBufferWithTheScreensPicture) {
  ASSERT_TRUE(setUpDisplay());
  ASSERT_TRUE(fill(platform::backBuffer(), 0x1111));
  ASSERT_EQ(platform::flipPrimary(), platform::DisplayResult::Ok);
  // After the first flip the screen holds 0x1111 and the back buffer is the old screen. Painting
  // that 0x2222 and flipping again must bring 0x1111 back; a flip that copied instead of swapping
  // would leave 0x2222 in both.
  ASSERT_TRUE(fill(platform::backBuffer(), 0x2222));
  ASSERT_EQ(platform::flipPrimary(platform::FlipTiming::Now), platform::DisplayResult::Ok);
  EXPECT_EQ(pixelAt(platform::primarySurface(), 799, 599), 0x2222);
  EXPECT_EQ(pixelAt(platform::backBuffer(), 0, 0), 0x1111) << "the back buffer holds what the screen showed";
}

TYPED_TEST(Seam, BlitsCopyWhollyInsideRectanglesAndKeyedOnesSkipTheKey) {
  ASSERT_TRUE(setUpDisplay());
  platform::DisplaySurface* tile = platform::createSurface(4, 4, platform::SurfaceMemory::System);
  ASSERT_TRUE(fill(tile, 0x0F0F));
  {
    const platform::LockedPixels pixels = platform::lockSurface(tile);
    pixels.pixels[0] = 0x0001;  // the key, at the top left
    platform::unlockSurface(tile);
  }
  // The key belongs to the tile but acts only when the blit asks for it: the opaque case copies
  // 0x0001 like any other pixel.
  ASSERT_EQ(platform::setSourceColorKey(tile, 0x0001), platform::DisplayResult::Ok);
  platform::DisplaySurface* back = platform::backBuffer();
  struct Case {
    const char* what;
    int x, y;
    platform::Rect source;
    bool keyed;
    platform::DisplayResult result;
    uint16_t corner, inside;  // at (x, y) and (x + 1, y + 1) afterwards
  };
  // Rectangles are left, top, right, bottom with the last two outside. A 4-wide tile at x 797
  // would need columns 797 to 800, one more than the screen has, and a source up to 6 leaves the 4
  // x 4 tile. Both are refused whole, not clipped, so the pixels that would have fitted stay
  // 0x7777.
  const Case cases[] = {
      {"opaque", 10, 10, {0, 0, 4, 4}, false, platform::DisplayResult::Ok, 0x0001, 0x0F0F},
      {"keyed", 20, 20, {0, 0, 4, 4}, true, platform::DisplayResult::Ok, 0x7777, 0x0F0F},
      {"past the right edge", 797, 30, {0, 0, 4, 4}, false, platform::DisplayResult::Failed, 0x7777, 0x7777},
      {"source past its surface", 40, 40, {2, 2, 6, 6}, false, platform::DisplayResult::Failed, 0x7777, 0x7777},
  };
  for (const Case& c : cases) {
    // Repainted for each case, so that 0x7777 afterwards means the blit left the pixel alone.
    ASSERT_TRUE(fill(back, 0x7777));
    EXPECT_EQ(platform::bltFast(back, c.x, c.y, tile, c.source, c.keyed), c.result) << c.what;
    EXPECT_EQ(pixelAt(back, c.x, c.y), c.corner) << c.what;
    EXPECT_EQ(pixelAt(back, c.x + 1, c.y + 1), c.inside) << c.what;
  }
  platform::releaseSurface(tile);
}

TYPED_TEST(Seam, TheBackgroundLosesVideoSurfacesUntilTheyAreRestoredInTheForeground) {
  ASSERT_TRUE(setUpDisplay());
  platform::DisplaySurface* video = platform::createSurface(8, 8, platform::SurfaceMemory::PreferVideo);
  platform::DisplaySurface* system = platform::createSurface(8, 8, platform::SurfaceMemory::System);
  ASSERT_TRUE(fill(video, 0x4444));
  ASSERT_TRUE(fill(system, 0x5555));

  TypeParam::setForeground(false);
  EXPECT_TRUE(platform::isSurfaceLost(video));
  EXPECT_TRUE(platform::isSurfaceLost(platform::backBuffer()));
  EXPECT_FALSE(platform::isSurfaceLost(system));
  EXPECT_EQ(platform::flipPrimary(), platform::DisplayResult::SurfaceLost);
  EXPECT_EQ(platform::bltFast(platform::backBuffer(), 0, 0, system, {0, 0, 8, 8}, false),
            platform::DisplayResult::SurfaceLost);
  EXPECT_FALSE(platform::getDC(video)) << "no device context while lost";
  EXPECT_EQ(platform::restorePrimary(), platform::DisplayResult::Failed) << "not while in the background";
  EXPECT_EQ(platform::restoreSurface(video), platform::DisplayResult::Failed);

  TypeParam::setForeground(true);
  EXPECT_EQ(platform::restorePrimary(), platform::DisplayResult::Ok);
  EXPECT_EQ(platform::restoreSurface(video), platform::DisplayResult::Ok);
  EXPECT_EQ(pixelAt(video, 3, 3), 0) << "a restored surface comes back blank";
  EXPECT_EQ(pixelAt(system, 3, 3), 0x5555) << "a system surface keeps its pixels";
  // The back buffer was lost too, and nothing here restores it by itself; restorePrimary has to
  // bring it back for this flip to succeed.
  EXPECT_EQ(platform::flipPrimary(), platform::DisplayResult::Ok);
}

// ---- files of the game folder

class SeamFolder {
 public:
  // The names given to the platform calls are looked up in this folder, while write() and read()
  // reach it by its full path. Both sides therefore see the same files.
  testsupport::CurrentGameFolder folder{"seam"};
  void write(const std::string& name, const std::string& content) const {
    // The stream is a temporary that closes at the end of the statement, so the content is written
    // out before a platform call reads it. It creates no folders: a name with a folder in it needs
    // that folder to exist.
    std::ofstream(folder.path() / name, std::ios::binary) << content;
  }
  // A file that cannot be opened reads as an empty string.
  std::string read(const std::string& name) const {
    std::ifstream in(folder.path() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// Gives a missing result a text of its own, so that it cannot be mistaken for an empty file, which
// gives "".
std::string text(const std::optional<std::vector<uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
}

TYPED_TEST(Seam, FilesAreReadByTheGamesNamesOnlyWhenTheyAreRegularFiles) {
  const SeamFolder f;
  f.write("data/scores.dat", "0123456789");
  // On POSIX systems a folder can be opened for reading, so a plain open would not refuse it. This
  // row needs a check for regular files.
  std::filesystem::create_directory(f.folder.path() / "data" / "folder");
  struct Case {
    const char* name;
    size_t maxBytes;
    const char* read;
  };
  const Case cases[] = {
      {"data\\scores.dat", 100, "0123456789"}, {"data\\scores.dat", 4, "0123"}, {"data/scores.dat", 100, "0123456789"},
      {"data\\missing.dat", 100, "(none)"},    {"data\\folder", 100, "(none)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(platform::readFileStart(c.name, c.maxBytes)), c.read) << c.name;
    EXPECT_EQ(platform::canOpenForReading(c.name), std::string(c.read) != "(none)") << c.name;
  }
}

TYPED_TEST(Seam, RewritesChangeOnlyFilesThatExistAndKeepTheirPermissions) {
  const SeamFolder f;
  f.write("config.ini", "old settings and a tail");
  ::chmod((f.folder.path() / "config.ini").c_str(), 0640);
  // The call gets a span into this string, which must live until the call returns.
  const std::string fresh = "new settings";
  ASSERT_TRUE(
      platform::overwriteExistingFile("config.ini", {reinterpret_cast<const uint8_t*>(fresh.data()), fresh.size()}));
  // Old and new text share a 12-character head, so 12 bytes are replaced and the 11 after them
  // stay. A rewrite that truncated the file would lose them.
  EXPECT_EQ(f.read("config.ini"), "new settings and a tail") << "what lay beyond the new content stays";
  EXPECT_EQ(platform::lastWriteError(), 0);
  // These three flags are mode 0640, set above. A file replaced by a newly created one could come
  // back with default permissions.
  EXPECT_EQ(
      std::filesystem::status(f.folder.path() / "config.ini").permissions(),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);

  // The function gets the present content and returns the whole new content, here 23 bytes and one
  // more.
  ASSERT_TRUE(platform::updateExistingFile("config.ini", 100, [](std::span<const uint8_t> current) {
    std::vector<uint8_t> next(current.begin(), current.end());
    next.push_back('!');
    return next;
  }));
  EXPECT_EQ(f.read("config.ini"), "new settings and a tail!");

  EXPECT_FALSE(platform::overwriteExistingFile("data\\local.dat",
                                               {reinterpret_cast<const uint8_t*>(fresh.data()), fresh.size()}));
  EXPECT_EQ(platform::lastWriteError(), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(f.folder.path() / "data" / "local.dat")) << "never created";
  EXPECT_FALSE(platform::updateExistingFile("data\\local.dat", 100,
                                            [](std::span<const uint8_t>) { return std::vector<uint8_t>{'x'}; }));
  EXPECT_FALSE(std::filesystem::exists(f.folder.path() / "data" / "local.dat"));
}

// ---- sound

TYPED_TEST(Seam, TheSoundOutputOpensOnceAndAgainAfterClosing) {
  ASSERT_TRUE(platform::openSoundOutput());
  EXPECT_TRUE(platform::openSoundOutput()) << "opening an open output is harmless";
  platform::closeSoundOutput();
  platform::closeSoundOutput();
  EXPECT_TRUE(platform::openSoundOutput());
}

TYPED_TEST(Seam, SoundBuffersTakeOnlyTheFormatsTheOutputPlays) {
  ASSERT_TRUE(platform::openSoundOutput());
  auto pcm = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    // The block is one sample for all channels: 2 * 16 / 8 = 4 bytes, so 44,100 Hz makes 176,400
    // bytes a second. The arithmetic is done in int, and the cast is needed because the braces
    // below refuse a narrowing conversion.
    const auto block = static_cast<uint16_t>(channels * bits / 8);
    return platform::WaveFormat{tag, channels, rate, rate * block, block, bits};
  };
  struct Case {
    const char* what;
    platform::WaveFormat format;
    bool made;
  };
  const Case cases[] = {
      {"16-bit stereo 44,100 Hz", pcm(1, 2, 44100, 16), true},
      {"8-bit mono 11,025 Hz", pcm(1, 1, 11025, 8), true},
      {"the lowest rate", pcm(1, 1, 100, 16), true},
      {"the highest rate", pcm(1, 2, 200000, 16), true},
      {"below the lowest rate", pcm(1, 1, 99, 16), false},
      {"above the highest rate", pcm(1, 1, 200001, 16), false},
      {"24-bit", pcm(1, 2, 44100, 24), false},
      {"three channels", pcm(1, 3, 44100, 16), false},
      {"not integer PCM", pcm(3, 2, 44100, 16), false},
  };
  // The source holds 64 bytes, so the too-long write below never asks for more than there is to
  // read. It can only be refused for the buffer's own 32.
  const std::vector<uint8_t> samples(64, 0x10);
  for (const Case& c : cases) {
    platform::SoundBuffer* buffer = platform::createSoundBuffer(c.format, 32);
    EXPECT_EQ(buffer != nullptr, c.made) << c.what;
    if (!buffer) continue;
    EXPECT_TRUE(platform::writeSoundBuffer(buffer, samples.data(), 32)) << c.what;
    EXPECT_FALSE(platform::writeSoundBuffer(buffer, samples.data(), 64)) << c.what << ": more than the buffer holds";
    platform::playSoundBuffer(buffer, false);
    // The buffer is released right after it starts to play, so releasing must cope with one that
    // may still be playing.
    platform::releaseSoundBuffer(buffer);
  }
}

TYPED_TEST(Seam, SoundFilesAreReadWholeByTheGamesNames) {
  const SeamFolder f;
  // The content is no valid wave file. Reading returns the bytes as they are and leaves judging
  // the format to others.
  f.write("data/boom.wav", "RIFF and the rest");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::readSoundFile("data\\boom.wav", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "RIFF and the rest");
  EXPECT_FALSE(platform::readSoundFile("data\\missing.wav", bytes));
}

}  // namespace
