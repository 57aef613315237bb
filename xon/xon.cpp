// libXon: the CD functions over one disc (the default drive or a CUE/BIN image, see settings.h)
// and one player. A disc that is missing, unreadable or cut short is "no CD"; a disc that goes
// away while open makes Xon_CD_pause fail, which is how the game learns of it. libXon keeps no
// MIDI of its own on this platform: the game's performance owns the synthesizer, so
// Xon_MIDI_unload has nothing to release.
#include "xon/xon.h"

#include <memory>
#include <mutex>

#include "xon/disc.h"
#include "xon/player.h"
#include "xon/settings.h"

namespace {

std::mutex apiMutex;
std::unique_ptr<xon::Disc> disc;
xon::Player player;

// An image whose files have gone is no longer playing, whatever the clock says.
bool discGone() { return !disc || !disc->present(); }

}  // namespace

extern "C" {

int32_t Xon_CD_init(void) {
  std::lock_guard lock(apiMutex);
  player.stop();
  disc.reset();
  disc = xon::Disc::open(xon::discImageSetting());
  if (!disc || !disc->hasAudio()) {
    disc.reset();
    return 1;
  }
  return 0;
}

int32_t Xon_CD_get_num_tracks(void) {
  std::lock_guard lock(apiMutex);
  return disc ? disc->trackCount() : 0;
}

int32_t Xon_CD_play_track(int32_t number) {
  std::lock_guard lock(apiMutex);
  player.stop();
  if (!disc) return 1;
  const xon::Track* track = disc->track(number);
  if (!track || !track->audio || !disc->present()) return 1;
  return player.play(*disc, *track) ? 0 : 1;
}

int32_t Xon_CD_is_playing(void) {
  std::lock_guard lock(apiMutex);
  if (!player.playing()) return 0;
  if (discGone()) {
    player.stop();
    return 0;
  }
  return 1;
}

int32_t Xon_CD_pause(void) {
  std::lock_guard lock(apiMutex);
  if (discGone()) return 1;
  player.pause();
  return 0;
}

int32_t Xon_CD_resume(void) {
  std::lock_guard lock(apiMutex);
  if (!disc) return 1;
  player.resume();
  return 0;
}

int32_t Xon_CD_stop(void) {
  std::lock_guard lock(apiMutex);
  player.stop();
  return 0;
}

int32_t Xon_CD_close(void) {
  std::lock_guard lock(apiMutex);
  player.closeOutput();
  disc.reset();
  return 0;
}

int32_t Xon_MIDI_unload(void) { return 0; }

void Xon_set_clock(uint32_t (*now_ms)(void)) {
  std::lock_guard lock(apiMutex);
  player.setClock(now_ms);
}

}  // extern "C"
