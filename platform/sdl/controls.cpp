/*
 * Turns the text of controls.ini into the keys and buttons bound to each action, and translates a
 * pressed key or button back into an action and the key codes the game knows. Parsing has two
 * stages: each line becomes an entry or a problem message on its own, then the entries are
 * compared and those that give one key or button to two actions give way. What survives replaces
 * its action's default, so a file with errors still yields a full set of controls. Problems are
 * appended to the caller's list and not shown here.
 */
#include "platform/sdl/controls.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "fileio/read_regular.h"
#include "fileio/text_lines.h"

#include "platform/keys.h"

namespace sdl {
namespace {

// Indexed by the value of Action, so the order must follow that enum: a position found here
// becomes the entry's action and later indexes keys and buttons.
constexpr const char* kActionNames[kActionCount] = {"left", "right", "rotate", "drop", "pause"};
constexpr size_t kMaxFileBytes = 64 * 1024;

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Splits at commas and keeps the empty pieces between them, so "A,,B" gives A, an empty name and
// B, and readBindings can report the gap. An empty value gives no names, and a comma at the very
// end adds none.
std::vector<std::string> names(const std::string& value) {
  std::vector<std::string> out;
  std::istringstream parts(value);
  for (std::string part; std::getline(parts, part, ',');) out.push_back(trimmed(part));
  return out;
}

int actionIndex(const std::string& name) {
  for (int i = 0; i < kActionCount; ++i)
    if (fileio::equalsIgnoringAsciiCase(name, kActionNames[i])) return i;
  return -1;
}

}  // namespace

// No key or button may stand under two actions here: giveWayOnDoubleBindings can only retire
// entries of the file, so a clash between two defaults would stay.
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

namespace {

// One usable entry of the file: its line, its action and what it binds.
struct Entry {
  // Counted from 1. giveWayOnDoubleBindings makes it negative to retire the entry, so only a
  // positive line is in force.
  int line;
  int action;
  bool pad;
  std::vector<SDL_Scancode> keys;
  std::vector<SDL_GameControllerButton> buttons;
};

// A key the menus need for themselves: choosing an item, going back, quitting. Escape stays
// the pause key's own.
const char* menuKeyTaken(const Entry& entry) {
  // A pad entry has no keys and passes. Escape is refused to the other actions even when pause is
  // bound elsewhere.
  for (SDL_Scancode key : entry.keys) {
    if (key == SDL_SCANCODE_RETURN) return "Return chooses the menus' items";
    if (key == SDL_SCANCODE_F12) return "F12 quits the game";
    if (key == SDL_SCANCODE_ESCAPE && entry.action != static_cast<int>(Action::Pause))
      return "Escape goes back in the menus and pauses";
  }
  return nullptr;
}

std::string keyName(SDL_Scancode key) { return SDL_GetScancodeName(key); }
std::string buttonName(SDL_GameControllerButton button) {
  // SDL answers null for a button it has no name for, and a std::string must not be built from
  // null.
  const char* name = SDL_GameControllerGetStringForButton(button);
  return name ? name : "?";
}

// One key or button for two actions: the later entry of the two (a default counts as earliest)
// gives way and its action keeps its default, until no key or button is left with two actions.
template <typename Item>
void giveWayOnDoubleBindings(std::vector<Entry>& entries, bool pad, std::vector<Item> Entry::*items,
                             const std::vector<Item> (&defaults)[kActionCount], std::string (*name)(Item),
                             std::vector<std::string>& problems) {
  for (;;) {
    const Entry* bound[kActionCount] = {};
    for (const Entry& e : entries)
      if (e.pad == pad && e.line > 0) bound[e.action] = &e;  // the last entry of an action counts
    // Must return a reference: the search below takes begin() and end() from two separate calls,
    // which have to mean the same vector.
    auto itemsOf = [&](int action) -> const std::vector<Item>& {
      return bound[action] ? bound[action]->*items : defaults[action];
    };
    Entry* loser = nullptr;
    int other = -1;
    Item shared{};
    for (int a = 0; a < kActionCount && !loser; ++a)
      for (int b = a + 1; b < kActionCount && !loser; ++b)
        for (Item item : itemsOf(a))
          if (std::find(itemsOf(b).begin(), itemsOf(b).end(), item) != itemsOf(b).end()) {
            const int lineA = bound[a] ? bound[a]->line : 0, lineB = bound[b] ? bound[b]->line : 0;
            loser = const_cast<Entry*>(lineA > lineB ? bound[a] : bound[b]);
            other = lineA > lineB ? b : a;
            shared = item;
            break;
          }
    if (!loser) return;
    const Entry* winner = bound[other];
    // Built before the sign is flipped below, while loser->line is still the number in the file.
    problems.push_back("controls.ini line " + std::to_string(loser->line) + ": " + name(shared) + " is already " +
                       kActionNames[other] + "'s " + (pad ? "button" : "key") +
                       (winner ? " (line " + std::to_string(winner->line) + ")" : "") + ", so " +
                       kActionNames[loser->action] + " keeps its default");
    // Every entry of that action gives way: the one before it would otherwise stand in for it.
    for (Entry& e : entries)
      if (e.pad == pad && e.action == loser->action) e.line = -e.line;
  }
}

// Reads an entry's keys or buttons from the names after its '='; what makes them unusable (the
// entry's action then keeps its default), or nothing.
std::string readBindings(const std::string& list, const std::string& actionName, Entry& entry) {
  const char* kind = entry.pad ? "button" : "key";
  // One bad name spoils the whole entry. The unusable value is still pushed, but readEntry drops
  // the entry when a problem comes back.
  for (const std::string& name : names(list)) {
    bool usable;
    if (entry.pad) {
      const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
      usable = !name.empty() && button != SDL_CONTROLLER_BUTTON_INVALID;
      entry.buttons.push_back(button);
    } else {
      const SDL_Scancode key = name.empty() ? SDL_SCANCODE_UNKNOWN : SDL_GetScancodeFromName(name.c_str());
      usable = key != SDL_SCANCODE_UNKNOWN;
      entry.keys.push_back(key);
    }
    if (!usable)
      return (name.empty() ? std::string("no ") + kind : std::string("unknown ") + kind + " \"" + name + "\"") +
             " for " + actionName + ", which keeps its default";
  }
  // Reached when nothing at all follows the '='; "left = ," has already failed above on its empty
  // name.
  if (entry.keys.empty() && entry.buttons.empty())
    return std::string("no ") + kind + " for " + actionName + ", which keeps its default";
  return {};
}

enum class Section { None, Keys, Pad, Unknown };

// A "[name]" line: the section it opens (an unknown one is told and its lines ignored).
Section sectionOf(const std::string& line, const std::string& where, std::vector<std::string>& problems) {
  // The line comes trimmed and starts with '[', so a closing ']' means at least two characters and
  // the length cannot wrap. Without the ']' the name is empty and the section unknown.
  const std::string name = line.back() == ']' ? trimmed(line.substr(1, line.size() - 2)) : "";
  const Section section = fileio::equalsIgnoringAsciiCase(name, "keys")  ? Section::Keys
                          : fileio::equalsIgnoringAsciiCase(name, "pad") ? Section::Pad
                                                                         : Section::Unknown;
  if (section == Section::Unknown) problems.push_back(where + "unknown section " + line + ", ignored");
  return section;
}

// An "action = keys" line of [keys] or [pad]; nothing, with the problem told, when it cannot be used.
std::optional<Entry> readEntry(const std::string& line, int number, Section section, const std::string& where,
                               std::vector<std::string>& problems) {
  // Only the first '=' splits the line, so "left = =" can bind the key named "=".
  const size_t eq = line.find('=');
  if (eq == std::string::npos) {
    problems.push_back(where + "not \"action = keys\", ignored");
    return std::nullopt;
  }
  const std::string actionName = trimmed(line.substr(0, eq));
  const int action = actionIndex(actionName);
  // An action of -1 must not get into an Entry, where it would index the arrays of bindings.
  if (section == Section::None || action < 0) {
    problems.push_back(
        where + (section == Section::None ? "outside [keys] and [pad]" : "unknown action \"" + actionName + "\"") +
        ", ignored");
    return std::nullopt;
  }
  Entry entry{number, action, section == Section::Pad, {}, {}};
  if (const std::string problem = readBindings(line.substr(eq + 1), actionName, entry); !problem.empty()) {
    problems.push_back(where + problem);
    return std::nullopt;
  }
  if (const char* taken = menuKeyTaken(entry)) {
    problems.push_back(where + taken + ", so " + kActionNames[action] + " keeps its default");
    return std::nullopt;
  }
  return entry;
}

}  // namespace

Controls parseControls(const std::string& text, std::vector<std::string>& problems) {
  std::vector<Entry> entries;
  Section section = Section::None;
  int number = 0;
  for (const std::string& raw : fileio::textLines(text)) {
    // Counted before blank and comment lines are skipped, so that messages give the line's place
    // in the file.
    ++number;
    const std::string line = trimmed(raw);
    const std::string where = "controls.ini line " + std::to_string(number) + ": ";
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[')
      section = sectionOf(line, where, problems);
    else if (section != Section::Unknown) {
      if (std::optional<Entry> entry = readEntry(line, number, section, where, problems))
        entries.push_back(std::move(*entry));
    }
  }
  const Controls defaults = defaultControls();
  // Clashes are judged only once the whole file is read, so two actions can swap keys: "left =
  // Right" and "right = Left" both stand.
  giveWayOnDoubleBindings(entries, false, &Entry::keys, defaults.keys, keyName, problems);
  giveWayOnDoubleBindings(entries, true, &Entry::buttons, defaults.buttons, buttonName, problems);
  Controls controls = defaults;
  // In file order, so an action's last entry wins, as in the clash check. An entry replaces the
  // whole list: "rotate = x" under [pad] takes away both A and the D-pad's up.
  for (const Entry& e : entries) {
    if (e.line <= 0) continue;  // gave way to another action's binding
    if (e.pad)
      controls.buttons[e.action] = e.buttons;
    else
      controls.keys[e.action] = e.keys;
  }
  return controls;
}

Controls loadControls(const char* path, std::vector<std::string>& problems) {
  // Opened without waiting (a FIFO is no settings file) and read only as far as a settings file goes.
  const fileio::ReadResult file = fileio::readRegularFile(path, kMaxFileBytes, fileio::ReadMode::Start);
  // A failed read gives the defaults and adds no problem.
  if (!file.ok()) return defaultControls();
  const std::string text(file.bytes.begin(), file.bytes.end());
  return parseControls(text, problems);
}

// The game's own fixed key for the action, whatever the player bound: Left gives 0x25 even when
// the key pressed was A.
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

// The polled state's counterpart of actionVirtualKey; the two must name the same key for each
// action.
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

// Writes action only on a match, so the caller must look at the result first. In controls from
// parseControls a key has at most one action, so the order of the search does not matter.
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
