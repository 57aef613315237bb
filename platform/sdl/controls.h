// The player's own controls: controls.ini in the game folder rebinds the play actions to other
// keys ([keys]) and to other game-pad buttons ([pad]). Each entry names an action and one or more
// keys or buttons, separated by commas:
//
//   [keys]                     [pad]
//   left = Left                left = dpleft
//   right = Right              right = dpright
//   rotate = Up                rotate = a, dpup
//   drop = Down                drop = b, dpdown
//   pause = Escape             pause = start
//
// Those are the defaults, the game's own keys. A key named for an action stands for that action's
// own key (left for Left, rotate for Up, drop for Down, pause for Escape) in play and in the
// menus, but not while a name is typed. Keys not named keep their meaning, so the arrows, Space
// and Escape go on working. An entry that cannot be used keeps that action's default and is
// named with its line: an unknown key or button, a key or button already another action's (the
// later of the two entries gives way), and Return, Escape or F12, which the menus keep for
// themselves. The file may start with a byte-order mark and end its lines in CRLF. Key names are
// SDL's (as "A", "Space", "Left Ctrl", "Keypad 4"); button names are SDL's game-controller names.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sdl {

enum class Action { Left, Right, Rotate, Drop, Pause };
constexpr int kActionCount = 5;

struct Controls {
  std::vector<SDL_Scancode> keys[kActionCount];
  std::vector<SDL_GameControllerButton> buttons[kActionCount];
};

// The game's own keys and the default pad buttons.
Controls defaultControls();

// Reads controls from text; each problem is one line appended to problems.
Controls parseControls(const std::string& text, std::vector<std::string>& problems);

// The controls from the file (the defaults when it is missing); each problem is one line appended
// to problems.
Controls loadControls(const char* path, std::vector<std::string>& problems);

constexpr char kControlsFile[] = "controls.ini";

// The game's own key for an action: its virtual key and its device key code.
uint32_t actionVirtualKey(Action action);
int actionDeviceKey(Action action);

// The action a key or a button is bound to; false when none.
bool actionForKey(const Controls& controls, SDL_Scancode scancode, Action& action);
bool actionForButton(const Controls& controls, SDL_GameControllerButton button, Action& action);

}  // namespace sdl
