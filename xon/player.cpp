#include "xon/player.h"

#include <algorithm>
#include <chrono>
#include <vector>

#ifdef XON_WITH_SDL
#include <SDL.h>

#include <cstdio>

#include "dynlib/library.h"
#endif

namespace xon {

namespace {

#ifdef XON_WITH_SDL
// SDL is opened the first time a player opens its output, not when the library is loaded: a
// program that links libXon and never plays a disc (the journal verifier) does not load SDL and
// the sound and display libraries it brings. In the game, which links SDL itself, this finds the
// SDL already loaded.
// clang-format off
#define XON_SDL_FUNCTIONS(X) \
  X(SDL_ClearQueuedAudio) \
  X(SDL_CloseAudioDevice) \
  X(SDL_GetQueuedAudioSize) \
  X(SDL_InitSubSystem) \
  X(SDL_OpenAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_QueueAudio) \
  X(SDL_QuitSubSystem)
// clang-format on

DYNLIB_TABLE(Sdl, XON_SDL_FUNCTIONS)

// SDL's functions, or nothing (said once on standard error) when it cannot be had: the CD then
// plays silently.
const Sdl* loadSdl() {
  const auto loaded = dynlib::load<Sdl>(XON_SDL2_SONAME);
  if (loaded.incomplete)
    std::fprintf(stderr, "libXon: %s lacks functions the CD player needs, CD audio stays silent\n", XON_SDL2_SONAME);
  else if (!loaded.table)
    std::fprintf(stderr, "libXon: cannot load SDL, CD audio stays silent: %s\n", loaded.error.c_str());
  return loaded.table;
}

const Sdl* sdl() {
  static const Sdl* const loaded = loadSdl();
  return loaded;
}

// Only where SDL has been had: with the output open, or while it opens.
const Sdl& sdlOpen() { return *sdl(); }
#endif

constexpr uint32_t kReadSectors = 25;                                   // a third of a second per read
constexpr uint32_t kAheadBytes = 2 * kSectorsPerSecond * kSectorBytes;  // read about two seconds ahead

uint32_t steadyMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

uint32_t Player::trackMs(uint32_t sectors) {
  // Rounds up so a track does not end early: 1 sector gives (1000 + 74) / 75 = 14 ms. The product
  // is 64-bit because it passes 32 bits above 4,294,967 sectors.
  return static_cast<uint32_t>((uint64_t{sectors} * 1000 + kSectorsPerSecond - 1) / kSectorsPerSecond);
}

Player::~Player() { closeOutput(); }

uint32_t Player::now() const { return clock_ ? clock_() : steadyMs(); }

void Player::setClock(Clock clock) {
  stop();
  // An open device makes openOutput() succeed before it looks at clock_, so it must be closed for
  // a new clock to count.
  closeOutput();
  clock_ = clock;
}

bool Player::openOutput() {
#ifdef XON_WITH_SDL
  if (device_) return true;
  if (clock_ || outputFailed_) return false;
  if (!sdl() || sdl()->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    outputFailed_ = true;
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16LSB;  // CD audio as it lies in the sectors
  want.channels = 2;
  want.samples = 4096;
  device_ = sdlOpen().SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!device_) {
    sdlOpen().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    outputFailed_ = true;
    return false;
  }
  return true;
#else
  return false;
#endif
}

void Player::closeOutput() {
  stop();
#ifdef XON_WITH_SDL
  if (device_) {
    sdlOpen().SDL_CloseAudioDevice(device_);
    sdlOpen().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
  }
#endif
  outputFailed_ = false;
}

bool Player::play([[maybe_unused]] Disc& disc, const Track& track) {
  stop();
  if (!track.audio || track.sectors == 0) return false;
  active_ = true;
  paused_ = false;
  if (openOutput()) {
#ifdef XON_WITH_SDL
    disc_ = &disc;
    track_ = track;
    stopReader_ = false;
    readerDone_ = false;
    sdlOpen().SDL_PauseAudioDevice(device_, 0);
    reader_ = std::thread(&Player::readAhead, this);
#endif
    return true;
  }
  start_ = now();
  pausedFor_ = 0;
  lengthMs_ = trackMs(track.sectors);
  return true;
}

void Player::readAhead() {
#ifdef XON_WITH_SDL
  std::vector<uint8_t> buffer(kReadSectors * kSectorBytes);
  uint32_t offset = 0;
  while (offset < track_.sectors && !stopReader_) {
    if (sdlOpen().SDL_GetQueuedAudioSize(device_) >= kAheadBytes) {
      std::unique_lock lock(readerMutex_);
      readerWake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopReader_.load(); });
      continue;
    }
    const uint32_t n = std::min(kReadSectors, track_.sectors - offset);
    if (!disc_->read(track_, offset, n, buffer.data())) break;  // the disc went away: play what is queued
    sdlOpen().SDL_QueueAudio(device_, buffer.data(), n * kSectorBytes);
    offset += n;
  }
  readerDone_ = true;
#endif
}

bool Player::playing() {
  if (!active_ || paused_) return false;
#ifdef XON_WITH_SDL
  if (reader_.joinable()) {
    if (!readerDone_ || sdlOpen().SDL_GetQueuedAudioSize(device_) > 0) return true;
    stop();
    return false;
  }
#endif
  if (now() - start_ - pausedFor_ < lengthMs_) return true;
  active_ = false;
  return false;
}

void Player::pause() {
  if (!active_ || paused_) return;
  paused_ = true;
  pausedAt_ = now();
#ifdef XON_WITH_SDL
  if (reader_.joinable()) sdlOpen().SDL_PauseAudioDevice(device_, 1);
#endif
}

void Player::resume() {
  if (!active_ || !paused_) return;
  paused_ = false;
  pausedFor_ += now() - pausedAt_;
#ifdef XON_WITH_SDL
  if (reader_.joinable()) sdlOpen().SDL_PauseAudioDevice(device_, 0);
#endif
}

void Player::stop() {
  active_ = false;
  paused_ = false;
#ifdef XON_WITH_SDL
  if (reader_.joinable()) {
    {
      std::lock_guard lock(readerMutex_);
      stopReader_ = true;
    }
    readerWake_.notify_all();
    reader_.join();
    sdlOpen().SDL_ClearQueuedAudio(device_);
    sdlOpen().SDL_PauseAudioDevice(device_, 1);
  }
#endif
}

}  // namespace xon
