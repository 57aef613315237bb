#include "shell/startup.h"

#include "audio/midi.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "persist/highscore_files.h"
#include "persist/settings.h"
#include "persist/startup_check.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/process.h"
#include "platform/window.h"
#include "records/loop.h"
#include "records/menu.h"
#include "render/assets.h"
#include "render/fonts.h"
#include "render/frame.h"
#include "render/loading.h"
#include "rules/effects.h"
#include "rules/game_state.h"
#include "rules/random.h"
#include "shell/keyboard.h"
#include "shell/report.h"
#include "shell/window_proc.h"

// WinMain only tests these for nonzero; the process exits with 0 whichever it was.
static constexpr int windowCreationFailed = 1;
static constexpr int backBufferFailed = 2;
static constexpr int startupCheckFailed = 3;
static constexpr int highScoresFailed = 4;
static constexpr int displayFailed = -1;

// The exclusive full-screen display with one back buffer; 0 or the failure's report.
static int setUpDisplay() {
  if (!platform::createDisplayObject()) return reportInitFailure(displayFailed, "DirectDrawCreate FAILED");
  // Set as soon as the object exists, so that a failure report from any later step releases it.
  directDraw = true;
  if (!platform::queryDisplayInterface()) return reportInitFailure(displayFailed, "QueryInterface FAILED");
  if (!platform::setCooperativeLevel()) return reportInitFailure(displayFailed, "SetCooperativeLevel FAILED");
  if (!platform::setDisplayMode(800, 600, 16)) return reportInitFailure(displayFailed, "SetDisplayMode FAILED");
  if (!platform::createPrimarySurface(1)) return reportInitFailure(displayFailed, "CreateSurface FAILED");
  if (!platform::attachBackBuffer()) return backBufferFailed;
  return 0;
}

int initGame(int) {
  if (!platform::createWindow("Quorix", windowProc)) return windowCreationFailed;
  platform::showWindow();
  if (!runStartupCheck()) return endFailedStartup(startupCheckFailed);
  platform::runCommand("data/PalvexWebEntrance 215 \"Quorix_is1\"");
  platform::updateWindow();
  platform::setFocus();
  platform::showSystemCursor(false);

  if (const int failure = setUpDisplay()) return failure;
  loadLoadingScreen();

  seedRandomWithTime();
  drawScoreBias();

  if (initSound() != 0) soundAvailable = false;
  if (initMidi(-1) != 0) {
    midiAvailable = false;
    platform::messageBox(true, "Init DirectMusic Error! ", "Brannoc's SoundEngine");
  }
  createFonts();
  menu.mouseActive = true;
  clearParticles();
  setDefaultSettings();
  readSettings();
  loadAllAssets();
  loadAudio(drawLoadingStep);
  if (!readHighScores()) return endFailedStartup(highScoresFailed);
  initKeyboard();
  loop.lastTickTime = platform::tickCount();
  renderFrame();
  return 0;
}
