// The script language of the scripted driver: one command a line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class CommandKind {
  Time,
  LocalTime,
  Frame,
  Wait,
  KeyDown,
  KeyUp,
  KeyPress,
  KeyRepeat,
  Mouse,
  ClickLeft,
  ClickRight,
  ActivateOff,
  ActivateOn,
  Close,
  Dump,
  Shot
};

struct Command {
  CommandKind kind;
  int line;
  int64_t number = 0;  // MS, or the Unix time of localtime
  int x = 0, y = 0;    // mouse
  uint32_t virtualKey = 0;
  int deviceKey = 0;
  std::string file;
};

struct ScriptError {
  int line;
  std::string reason;
};

// Parses one line. Returns false with error filled for a bad line; a blank or comment line
// gives no command (hasCommand false). started: a command other than the set-up ones came before.
bool parseLine(const std::string& line, int lineNumber, bool& started, Command& command, bool& hasCommand,
               ScriptError& error);
// Parses a whole script; on failure fills error and returns false.
bool parseScript(const std::string& text, std::vector<Command>& commands, ScriptError& error);

// Is the command one that may only stand before start-up?
bool isSetupCommand(CommandKind kind);
