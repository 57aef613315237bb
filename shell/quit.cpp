#include "shell/quit.h"

#include "audio/music.h"
#include "persist/highscore_files.h"
#include "persist/highscores.h"
#include "persist/settings.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "render/assets.h"
#include "rules/game_state.h"

void quitGame() {
  showFarewellPicture();
  writeHighScores(true);
  writeSettings();
  platform::sleepMs(3000);
  shutdownAudio();
  platform::postMessage({platform::MessageType::Close, closeAfterQuit, 0});
}

long closeWindow(const platform::Message& close) {
  if (close.value != closeAfterQuit && platform::windowExists()) {
    if (game.nameEntryRow != -1) finishNameEntry();
    writeHighScores(true);
    writeSettings();
    shutdownAudio();
  }
  return platform::defaultHandling(close);
}
