#include "platform/sdl/controls.h"

#include <cstdio>
#include <sstream>

#include "fileio/read_regular.h"

#include "platform/keys.h"

namespace sdl {
namespace {

constexpr const char* kActionNames[kActionCount] = {"left", "right", "rotate", "drop", "pause"};
constexpr size_t kMaxFileBytes = 64 * 1024;

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> names(const std::string& value) {
  std::vector<std::string> out;
  std::istringstream parts(value);
  for (std::string part; std::getline(parts, part, ',');) out.push_back(trimmed(part));
  return out;
}

int actionIndex(const std::string& name) {
  for (int i = 0; i < kActionCount; ++i)
    if (SDL_strcasecmp(name.c_str(), kActionNames[i]) == 0) return i;
  return -1;
}

}  // namespace

Controls defaultControls() {
  Controls c;
  c.keys[static_cast<int>(Action::Left)] = {SDL_SCANCODE_LEFT};
  c.keys[static_cast<int>(Action::Right)] = {SDL_SCANCODE_RIGHT};
  c.keys[static_cast<int>(Action::Rotate)] = {SDL_SCANCODE_UP};
  c.keys[static_cast<int>(Action::Drop)] = {SDL_SCANCODE_DOWN};
  c.keys[static_cast<int>(Action::Pause)] = {SDL_SCANCODE_ESCAPE};
  c.buttons[static_cast<int>(Action::Left)] = {SDL_CONTROLLER_BUTTON_DPAD_LEFT};
  c.buttons[static_cast<int>(Action::Right)] = {SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
  c.buttons[static_cast<int>(Action::Rotate)] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_DPAD_UP};
  c.buttons[static_cast<int>(Action::Drop)] = {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_DPAD_DOWN};
  c.buttons[static_cast<int>(Action::Pause)] = {SDL_CONTROLLER_BUTTON_START};
  return c;
}

Controls parseControls(const std::string& text, std::vector<std::string>& problems) {
  Controls controls = defaultControls();
  enum class Section { None, Keys, Pad, Unknown } section = Section::None;
  std::istringstream lines(text);
  int number = 0;
  for (std::string raw; std::getline(lines, raw);) {
    ++number;
    const std::string line = trimmed(raw);
    const std::string where = "controls.ini line " + std::to_string(number) + ": ";
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const std::string name = line.back() == ']' ? trimmed(line.substr(1, line.size() - 2)) : "";
      section = SDL_strcasecmp(name.c_str(), "keys") == 0  ? Section::Keys
                : SDL_strcasecmp(name.c_str(), "pad") == 0 ? Section::Pad
                                                           : Section::Unknown;
      if (section == Section::Unknown) problems.push_back(where + "unknown section " + line + ", ignored");
      continue;
    }
    if (section == Section::Unknown) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      problems.push_back(where + "not \"action = keys\", ignored");
      continue;
    }
    const std::string actionName = trimmed(line.substr(0, eq));
    const int action = actionIndex(actionName);
    if (section == Section::None || action < 0) {
      problems.push_back(
          where + (section == Section::None ? "outside [keys] and [pad]" : "unknown action \"" + actionName + "\"") +
          ", ignored");
      continue;
    }
    const bool pad = section == Section::Pad;
    std::vector<SDL_Scancode> keys;
    std::vector<SDL_GameControllerButton> buttons;
    bool usable = true;
    std::string bad;
    for (const std::string& name : names(line.substr(eq + 1))) {
      if (pad) {
        const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
        usable = !name.empty() && button != SDL_CONTROLLER_BUTTON_INVALID;
        buttons.push_back(button);
      } else {
        const SDL_Scancode key = name.empty() ? SDL_SCANCODE_UNKNOWN : SDL_GetScancodeFromName(name.c_str());
        usable = key != SDL_SCANCODE_UNKNOWN;
        keys.push_back(key);
      }
      if (!usable) {
        bad = name;
        break;
      }
    }
    if (keys.empty() && buttons.empty()) usable = false;
    if (!usable) {
      problems.push_back(where +
                         (bad.empty() ? std::string("no ") + (pad ? "button" : "key")
                                      : std::string("unknown ") + (pad ? "button" : "key") + " \"" + bad + "\"") +
                         " for " + actionName + ", which keeps its default");
      continue;
    }
    if (pad)
      controls.buttons[action] = buttons;
    else
      controls.keys[action] = keys;
  }
  return controls;
}

Controls loadControls(const char* path) {
  // Opened without waiting (a FIFO is no settings file) and read only as far as a settings file goes.
  const fileio::ReadResult file = fileio::readRegularFile(path, kMaxFileBytes, fileio::ReadMode::Start);
  if (!file.ok()) return defaultControls();
  const std::string text(file.bytes.begin(), file.bytes.end());
  std::vector<std::string> problems;
  Controls controls = parseControls(text, problems);
  for (const std::string& problem : problems) std::fprintf(stderr, "Quorix: %s\n", problem.c_str());
  return controls;
}

uint32_t actionVirtualKey(Action action) {
  switch (action) {
    case Action::Left: return vk::Left;
    case Action::Right: return vk::Right;
    case Action::Rotate: return vk::Up;
    case Action::Drop: return vk::Down;
    case Action::Pause: return vk::Escape;
  }
  return 0;
}

int actionDeviceKey(Action action) {
  switch (action) {
    case Action::Left: return scan::Left;
    case Action::Right: return scan::Right;
    case Action::Rotate: return scan::Up;
    case Action::Drop: return scan::Down;
    case Action::Pause: return scan::Escape;
  }
  return 0;
}

bool actionForKey(const Controls& controls, SDL_Scancode scancode, Action& action) {
  for (int i = 0; i < kActionCount; ++i)
    for (SDL_Scancode key : controls.keys[i])
      if (key == scancode) {
        action = static_cast<Action>(i);
        return true;
      }
  return false;
}

bool actionForButton(const Controls& controls, SDL_GameControllerButton button, Action& action) {
  for (int i = 0; i < kActionCount; ++i)
    for (SDL_GameControllerButton b : controls.buttons[i])
      if (b == button) {
        action = static_cast<Action>(i);
        return true;
      }
  return false;
}

}  // namespace sdl
