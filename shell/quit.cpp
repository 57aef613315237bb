#include "shell/quit.h"

#include "audio/music.h"
#include "persist/highscore_files.h"
#include "persist/settings.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "render/assets.h"

void quitGame() {
  showFarewellPicture();
  writeHighScores();
  writeSettings();
  platform::sleepMs(3000);
  shutdownAudio();
  platform::postMessage({platform::MessageType::Close, 0, 0});
}
