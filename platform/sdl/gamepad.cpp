// Game pads, through SDL's game-controller interface: any pad plugged in before or during play.
// A pad stands for keys the game already reads, so everything the keys do (the game's own repeat
// of held left and right among it) applies to the pad unchanged:
//
//                      in play                    in the menus        typing a name
//   d-pad, left stick  arrows: move, rotate, drop arrows: highlight   up/down: the letter
//                                                                     right: one more, left: delete
//   south (A)          rotate (Up)                Return
//   east (B)           drop fast while held       Escape
//   Start              Escape (pause)             Escape              Return (done)
//
// In play the buttons are the player's [pad] controls (controls.ini); the stick is the arrows.
#include <utility>
#include <vector>

#include "platform/keys.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/controls.h"

namespace {

// The stick counts as pushed past this much of its travel, and as back once under the lower mark.
constexpr int kStickPushed = 16000;
constexpr int kStickBack = 12000;

// Inputs of one pad, as sources of the polled state: its buttons, then its stick's four ways.
enum StickWay { StickLeft = SDL_CONTROLLER_BUTTON_MAX, StickRight, StickUp, StickDown, InputCount };

struct Pad {
  SDL_GameController* controller;
  SDL_JoystickID id;
  bool stick[4] = {};
  // What each input pressed while it is held: the key's virtual key and device key (0: none).
  uint32_t heldVirtualKey[InputCount] = {};
  int heldDeviceKey[InputCount] = {};
};

std::vector<Pad> pads;
bool opened = false;

// The letters a name is made of, in the order up goes through them.
constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
constexpr int kNameLetterCount = sizeof kNameLetters - 1;
constexpr size_t kMaxNameLength = 12;

int source(const Pad& pad, int input) { return sdl::kPadSourceBase + pad.id * InputCount + input; }

// The direction an input stands for, as the arrow's key; 0 for none.
uint32_t directionOf(int input) {
  switch (input) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
    case StickLeft: return vk::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
    case StickRight: return vk::Right;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
    case StickUp: return vk::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
    case StickDown: return vk::Down;
    default: return 0;
  }
}

int deviceKeyOf(uint32_t virtualKey) {
  switch (virtualKey) {
    case vk::Left: return scan::Left;
    case vk::Right: return scan::Right;
    case vk::Up: return scan::Up;
    case vk::Down: return scan::Down;
    case vk::Return: return scan::Return;
    case vk::Escape: return scan::Escape;
    case vk::Back: return scan::Back;
    default: return 0;
  }
}

void tap(int src, uint32_t virtualKey) {
  sdl::pressKey(src, virtualKey, 0, true);
  sdl::pressKey(src, virtualKey, 0, false);
}

// Typing a name: the last letter changes, one is added or taken away.
void nameInput(const Pad& pad, int input) {
  const std::string& name = sdl::typedName();
  const int src = source(pad, input);
  const uint32_t direction = directionOf(input);
  if (input == SDL_CONTROLLER_BUTTON_START) {
    tap(src, vk::Return);
  } else if (direction == vk::Left) {
    tap(src, vk::Back);
  } else if (direction == vk::Right) {
    if (name.size() < kMaxNameLength) tap(src, name.empty() ? 'A' : static_cast<uint8_t>(name.back()));
  } else if (direction == vk::Up || direction == vk::Down) {
    if (name.empty()) {
      tap(src, 'A');
      return;
    }
    int at = 0;
    while (at < kNameLetterCount && kNameLetters[at] != name.back()) ++at;
    const int step = direction == vk::Up ? 1 : kNameLetterCount - 1;
    const char next = kNameLetters[(at + step) % kNameLetterCount];
    tap(src, vk::Back);
    tap(src, static_cast<uint8_t>(next));
  }
}

// The key an input stands for, pressed; 0 when it stands for none here.
uint32_t keyFor(int input, platform::KeyContext context) {
  if (context == platform::KeyContext::Play) {
    sdl::Action action;
    if (input < SDL_CONTROLLER_BUTTON_MAX &&
        sdl::actionForButton(sdl::controls(), static_cast<SDL_GameControllerButton>(input), action))
      return sdl::actionVirtualKey(action);
    return input >= StickLeft ? directionOf(input) : 0;
  }
  if (const uint32_t direction = directionOf(input)) return direction;
  switch (input) {
    case SDL_CONTROLLER_BUTTON_A: return vk::Return;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_START: return vk::Escape;
    default: return 0;
  }
}

void inputChanged(Pad& pad, int input, bool down) {
  const platform::KeyContext context = sdl::keyContext();
  if (!down) {
    if (pad.heldVirtualKey[input] != 0)
      sdl::pressKey(source(pad, input), pad.heldVirtualKey[input], pad.heldDeviceKey[input], false);
    pad.heldVirtualKey[input] = 0;
    pad.heldDeviceKey[input] = 0;
    return;
  }
  if (context == platform::KeyContext::NameEntry) {
    nameInput(pad, input);
    return;
  }
  const uint32_t key = keyFor(input, context);
  if (key == 0 || pad.heldVirtualKey[input] != 0) return;
  pad.heldVirtualKey[input] = key;
  pad.heldDeviceKey[input] = deviceKeyOf(key);
  sdl::pressKey(source(pad, input), key, pad.heldDeviceKey[input], true);
}

// One axis of the stick: its negative and positive ways, each pushed or back; a way let go is
// let go before the other is pushed.
void stickMoved(Pad& pad, int value, StickWay negative, StickWay positive) {
  const std::pair<StickWay, int> ways[] = {{negative, -value}, {positive, value}};
  for (const bool pushing : {false, true})
    for (const auto& [way, amount] : ways) {
      bool& pushed = pad.stick[way - StickLeft];
      const bool now = pushed ? amount > kStickBack : amount > kStickPushed;
      if (now != pushed && now == pushing) {
        pushed = now;
        inputChanged(pad, way, now);
      }
    }
}

Pad* padWithId(SDL_JoystickID id) {
  for (Pad& pad : pads)
    if (pad.id == id) return &pad;
  return nullptr;
}

void releaseAll(Pad& pad) {
  for (int input = 0; input < InputCount; ++input) inputChanged(pad, input, false);
}

void addPad(int deviceIndex) {
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (!controller) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  if (padWithId(id)) {
    SDL_GameControllerClose(controller);  // already open: the added event of a pad opened at start
    return;
  }
  pads.push_back(Pad{controller, id});
}

void removePad(SDL_JoystickID id) {
  for (auto it = pads.begin(); it != pads.end(); ++it)
    if (it->id == id) {
      releaseAll(*it);
      SDL_GameControllerClose(it->controller);
      pads.erase(it);
      return;
    }
}

}  // namespace

namespace sdl {

bool openGamepads() {
  if (opened) return true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  opened = true;
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_IsGameController(i)) addPad(i);
  return true;
}

bool gamepadOpen() { return !pads.empty(); }

void closeGamepads() {
  if (!opened) return;
  for (Pad& pad : pads) SDL_GameControllerClose(pad.controller);
  pads.clear();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  opened = false;
}

void gamepadEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: addPad(event.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: removePad(event.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (Pad* pad = padWithId(event.cbutton.which); pad && event.cbutton.button < SDL_CONTROLLER_BUTTON_MAX)
        inputChanged(*pad, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (Pad* pad = padWithId(event.caxis.which)) {
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stickMoved(*pad, event.caxis.value, StickLeft, StickRight);
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stickMoved(*pad, event.caxis.value, StickUp, StickDown);
      }
      break;
    default: break;
  }
}

}  // namespace sdl
