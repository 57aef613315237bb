#include "shell/main_loop.h"

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/window.h"
#include "render/frame.h"
#include "rules/game_state.h"
#include "shell/game_tick.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/window_proc.h"

int WinMain(int showCommand) {
  if (initGame(showCommand) != 0) return 0;
  for (;;) {
    platform::setKeyContext(game.nameEntryRow != -1 ? platform::KeyContext::NameEntry
                            : game.inMenu           ? platform::KeyContext::Menu
                                                    : platform::KeyContext::Play);
    if (platform::peekMessage()) {
      platform::Message message;
      if (!platform::getMessage(message)) return static_cast<int>(message.value);
      windowProc(message);
    } else if (loop.appActive) {
      runFrame();
    } else {
      platform::waitMessage();
    }
  }
}

void runFrame() {
  if (loop.resetFpsWindow) {
    loop.resetFpsWindow = false;
    loop.fpsWindowStart = platform::tickCount();
  }
  const uint32_t now = platform::tickCount();
  loop.frameCount += 1;
  if (static_cast<int32_t>(now - loop.fpsWindowStart) >= 1000) {
    loop.framesPerSecond = loop.frameCount;
    loop.frameCount = 0;
    loop.fpsWindowStart = now;
  }
  // No game is lost to the desktop: after a gap in which it could not be played, a game in play
  // is paused as Escape would pause it, and the time owed then runs in the pause.
  if (!game.inMenu && (loop.inactiveSinceFrame || now - loop.lastTickTime > kLongestStallPlayed)) openPauseMenu();
  loop.inactiveSinceFrame = false;
  while (now - loop.lastTickTime >= loop.tickLength) {
    loop.lastTickTime += loop.tickLength;
    gameTick();
    loop.ticksRun += 1;
  }
  loop.framesRun += 1;
  renderFrame();
}
