/*
 * Turns the text of a script into a list of typed commands, checking key names, ranges and word
 * counts on the way. parseScript cuts the text into lines and hands each to parseLine, which
 * splits it into words, picks the command by its first word and argument count, and converts the
 * arguments through parseKey, parseNumber and parseLocalTime. The started flag lives in
 * parseScript and is carried by reference from line to line, so lines must be parsed in order. The
 * first bad line ends the parse with its number and a reason.
 */
#include "script.h"

#include <cctype>
#include <charconv>
#include <ctime>
#include <sstream>

#include "platform/keys.h"

namespace {

struct KeyName {
  const char* name;
  uint32_t virtualKey;
  int deviceKey;
};

const KeyName namedKeys[] = {
    {"LEFT", vk::Left, scan::Left},
    {"RIGHT", vk::Right, scan::Right},
    {"UP", vk::Up, scan::Up},
    {"DOWN", vk::Down, scan::Down},
    {"SPACE", vk::Space, scan::Space},
    {"RETURN", vk::Return, scan::Return},
    {"ESCAPE", vk::Escape, scan::Escape},
    {"BACK", vk::Back, scan::Back},
    {"F5", vk::F5, scan::F5},
    {"F6", vk::F6, scan::F6},
    {"F12", vk::F12, scan::F12},
    {"COMMA", vk::OemComma, scan::Comma},
    {"PERIOD", vk::OemPeriod, scan::Period},
    {"MINUS", vk::OemMinus, scan::Minus},
};

// Device codes of the letters A..Z and of the keypad digits 0..9, in the PC keyboard's layout.
const int letterDeviceKeys[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                  0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
const int keypadDeviceKeys[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

// Tries the table first, then the three computed forms. Case matters: "A" is found, "a" is not. On
// false neither output has been written.
bool parseKey(const std::string& name, uint32_t& virtualKey, int& deviceKey) {
  for (const KeyName& key : namedKeys)
    if (name == key.name) {
      virtualKey = key.virtualKey;
      deviceKey = key.deviceKey;
      return true;
    }
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
    virtualKey = vk::LetterA + (name[0] - 'A');
    // The device codes do not follow the alphabet, so they need a table: "C" is index 2 and gives
    // 0x2E.
    deviceKey = letterDeviceKeys[name[0] - 'A'];
    return true;
  }
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
    virtualKey = vk::Digit0 + (name[0] - '0');
    // On the keyboard's top row 0 stands after 9, so it cannot be counted from Digit1 as the
    // others are: "7" gives Digit1 + 6.
    deviceKey = name[0] == '0' ? 0x0B : scan::Digit1 + (name[0] - '1');
    return true;
  }
  if (name.size() == 3 && name.compare(0, 2, "KP") == 0 && name[2] >= '0' && name[2] <= '9') {
    virtualKey = vk::Numpad0 + (name[2] - '0');
    deviceKey = keypadDeviceKeys[name[2] - '0'];
    return true;
  }
  return false;
}

// The whole word must be a number, so "12x" fails, and so does one too large for 64 bits. On
// false, value may already hold a number outside the range.
bool parseNumber(const std::string& word, int64_t low, int64_t high, int64_t& value) {
  const char* end = word.data() + word.size();
  auto [p, ec] = std::from_chars(word.data(), end, value);
  return ec == std::errc() && p == end && value >= low && value <= high;
}

// "YYYY-MM-DD HH:MM:SS" as seconds since 1970 (the clock is read as UTC).
bool parseLocalTime(const std::string& date, const std::string& time, int64_t& seconds) {
  int year, month, day, hour, minute, second;
  char tail;
  // The extra %c catches trailing characters: "2024-01-02x" converts four fields instead of three
  // and is refused.
  if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3) return false;
  if (std::sscanf(time.c_str(), "%2d:%2d:%2d%c", &hour, &minute, &second, &tail) != 3) return false;
  // %2d also accepts a sign, so "-1" arrives here as a negative number.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
      hour < 0 || minute < 0 || second < 0)
    return false;
  std::tm t{};
  // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // timegm ignores the machine's time zone, so a script gives the same number everywhere; mktime
  // would not.
  seconds = static_cast<int64_t>(timegm(&t));
  return true;
}

}  // namespace

// These four leave started unset. Of them parseLine refuses only Time and LocalTime after
// start-up; Frame and Mouse may come at any point.
bool isSetupCommand(CommandKind kind) {
  return kind == CommandKind::Time || kind == CommandKind::LocalTime || kind == CommandKind::Frame ||
         kind == CommandKind::Mouse;
}

// A blank line leaves c untouched; a bad one may leave it half filled, so read c only when
// hasCommand is true.
bool parseLine(const std::string& line, int lineNumber, bool& started, Command& c, bool& hasCommand,
               ScriptError& error) {
  hasCommand = false;
  std::string raw = line;
  // A '#' cuts the line wherever it stands, even inside a word: "dump a#b" names the file "a".
  if (const auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
  std::istringstream words(raw);
  std::vector<std::string> w;
  for (std::string word; words >> word;) w.push_back(word);
  if (w.empty()) return true;

  c = Command{};
  c.line = lineNumber;
  auto fail = [&](const std::string& reason) {
    error = {lineNumber, reason};
    return false;
  };
  // w[0] is the verb, so n arguments make n + 1 words. A wrong count matches no branch and ends as
  // an unknown command.
  auto argCount = [&](size_t n) { return w.size() == n + 1; };
  const std::string& verb = w[0];
  if (verb == "time" && argCount(1)) {
    c.kind = CommandKind::Time;
    if (!parseNumber(w[1], 0, UINT32_MAX, c.number)) return fail("bad number: " + w[1]);
  } else if (verb == "localtime" && argCount(2)) {
    c.kind = CommandKind::LocalTime;
    if (!parseLocalTime(w[1], w[2], c.number)) return fail("bad time: " + w[1] + " " + w[2]);
  } else if (verb == "frame" && argCount(1)) {
    c.kind = CommandKind::Frame;
    if (!parseNumber(w[1], 1, 1000000, c.number)) return fail("bad number: " + w[1]);
  } else if (verb == "wait" && argCount(1)) {
    c.kind = CommandKind::Wait;
    if (!parseNumber(w[1], 0, INT32_MAX, c.number)) return fail("bad number: " + w[1]);
  } else if (verb == "key" && argCount(2)) {
    if (w[1] == "down")
      c.kind = CommandKind::KeyDown;
    else if (w[1] == "up")
      c.kind = CommandKind::KeyUp;
    else if (w[1] == "press")
      c.kind = CommandKind::KeyPress;
    else if (w[1] == "repeat")
      c.kind = CommandKind::KeyRepeat;
    else
      return fail("unknown command: key " + w[1]);
    if (!parseKey(w[2], c.virtualKey, c.deviceKey)) return fail("unknown key: " + w[2]);
  } else if (verb == "mouse" && argCount(2)) {
    c.kind = CommandKind::Mouse;
    int64_t x, y;
    if (!parseNumber(w[1], -100000, 100000, x)) return fail("bad number: " + w[1]);
    if (!parseNumber(w[2], -100000, 100000, y)) return fail("bad number: " + w[2]);
    // The range check above makes this narrowing lossless.
    c.x = static_cast<int>(x);
    c.y = static_cast<int>(y);
  } else if (verb == "click" && argCount(1) && (w[1] == "left" || w[1] == "right")) {
    c.kind = w[1] == "left" ? CommandKind::ClickLeft : CommandKind::ClickRight;
  } else if (verb == "activate" && argCount(1) && (w[1] == "on" || w[1] == "off")) {
    c.kind = w[1] == "on" ? CommandKind::ActivateOn : CommandKind::ActivateOff;
  } else if (verb == "close" && argCount(0)) {
    c.kind = CommandKind::Close;
  } else if ((verb == "dump" || verb == "shot") && argCount(1)) {
    c.kind = verb == "dump" ? CommandKind::Dump : CommandKind::Shot;
    c.file = w[1];
  } else {
    return fail("unknown command: " + raw);
  }
  if ((c.kind == CommandKind::Time || c.kind == CommandKind::LocalTime) && started)
    return fail(verb + " is allowed only before start-up");
  // Set only once the line has passed every check: "wait 10" sets it, and a later "time 5" is then
  // refused.
  if (!isSetupCommand(c.kind)) started = true;
  hasCommand = true;
  return true;
}

bool parseScript(const std::string& text, std::vector<Command>& commands, ScriptError& error) {
  std::istringstream input(text);
  std::string line;
  int lineNumber = 0;
  bool started = false;
  while (std::getline(input, line)) {
    Command command;
    bool hasCommand = false;
    // Counted before the call, so the first line is 1, and blank and comment lines count too.
    if (!parseLine(line, ++lineNumber, started, command, hasCommand, error)) return false;
    // Commands are appended without clearing the vector, and those ahead of a bad line stay in it.
    if (hasCommand) commands.push_back(std::move(command));
  }
  return true;
}
