// game-script [--dir DIR] [--record JOURNAL] SCRIPT: the game on the headless backend, driven
// by a script, on virtual time, with a log of what a player would see and hear.
// game-script [--dir DIR] --replay JOURNAL [--dump FILE] [--quiet]: the same, answered by a journal.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "dump.h"
#include "journal/format.h"
#include "journal/playback.h"
#include "journal/recording.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/journal/seam.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "script.h"
#include "shell/main_loop.h"
#include "shot.h"
#include "tools/cli/options.h"
#include "xon/xon.h"

namespace {

// Commands come from a file, parsed whole before start-up, or from standard input, read as
// they are needed so that another program can drive the game step by step.
std::vector<Command> commands;
// Index of the next command to hand out from the parsed script; it stays 0 when commands come from
// standard input.
size_t nextCommand = 0;
// Room for one command read too early: main's set-up loop puts the first ordinary command here and
// drive receives it first.
std::optional<Command> pushedBack;
bool readingInput = false;
// Counts every line read, blank ones included, so that errors name the right one.
int inputLine = 0;
bool inputStarted = false;

bool fetchCommand(Command& command);

// The CD library plays on the game's own clock, which here is virtual.
uint32_t virtualTicks() { return headless::now(); }

// With --record, the run's journal.
std::unique_ptr<journal::Writer> journalWriter;
// Built on the writer above, so closeJournal drops it before closing the writer.
std::unique_ptr<journal::Recording> recording;

// The run ends: the journal gets its end, and QUORIX_FINAL_DUMP the state at that moment.
void closeJournal(bool quit, int exitCode) {
  const uint32_t end = recording ? recording->finish(quit, exitCode) : headless::now();
  if (const char* path = std::getenv("QUORIX_FINAL_DUMP"); path && *path) {
    std::ofstream file(path, std::ios::binary);
    file << dumpState(end) << "\n";
    file.close();
    if (!file) std::fprintf(stderr, "game-script: cannot write %s\n", path);
  }
  recording.reset();
  if (journalWriter) journalWriter->close();
  journalWriter.reset();
}

// std::exit does not unwind the stack, so the journal is closed explicitly first. This may run
// deep inside the game, called from the driver.
[[noreturn]] void finish(int status, bool quit = false) {
  closeJournal(quit, status);
  std::fflush(stdout);
  std::exit(status);
}

// The journal is closed as a run the game did not quit, with code 0, although the process ends
// with 2. Flushing standard output first keeps the log ahead of the message when both go to the
// same place.
[[noreturn]] void scriptFailure(int line, const std::string& reason) {
  closeJournal(false, 0);
  std::fflush(stdout);
  std::fprintf(stderr, "game-script: line %d: %s\n", line, reason.c_str());
  std::exit(2);
}

void postKey(platform::MessageType type, uint32_t key) { headless::post({type, key, 0}); }

void postClick(platform::MessageType type) {
  int x = 0, y = 0;
  platform::getCursorPos(x, y);
  // The position is packed with x in the low 16 bits and y above: (100, 50) becomes 50 * 65536 +
  // 100 = 3276900.
  headless::post({type, 0, (x & 0xFFFF) | (y << 16)});
}

// The whole content reaches the file, or the script fails: a full device is found at the close.
void writeFile(const Command& c, const std::string& content) {
  errno = 0;
  std::ofstream file(c.file, std::ios::binary);
  file << content;
  file.close();
  if (!file) scriptFailure(c.line, "cannot write " + c.file + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

// Runs one command; returns true when it was a wait.
bool run(const Command& c) {
  using platform::MessageType;
  switch (c.kind) {
    case CommandKind::Time:
    case CommandKind::LocalTime: break;  // applied before start-up
    case CommandKind::Frame: headless::setFrameMs(static_cast<uint32_t>(c.number)); break;
    // Returning true makes drive hand control back to the game until the wait is over.
    case CommandKind::Wait: headless::beginWait(static_cast<uint32_t>(c.number)); return true;
    case CommandKind::KeyDown:
      // A key is visible in two ways, as a device state and as a message, so both are set; the two
      // use different key codes.
      headless::setKeyDown(c.deviceKey, true);
      postKey(MessageType::KeyDown, c.virtualKey);
      break;
    case CommandKind::KeyUp:
      headless::setKeyDown(c.deviceKey, false);
      postKey(MessageType::KeyUp, c.virtualKey);
      break;
    // Press and release follow each other with no wait between them, so the key ends up released
    // before the game gets control back.
    case CommandKind::KeyPress:
      headless::setKeyDown(c.deviceKey, true);
      postKey(MessageType::KeyDown, c.virtualKey);
      headless::setKeyDown(c.deviceKey, false);
      postKey(MessageType::KeyUp, c.virtualKey);
      break;
    // Only the message is repeated; the device state stays as the last key command left it.
    case CommandKind::KeyRepeat: postKey(MessageType::KeyDown, c.virtualKey); break;
    case CommandKind::Mouse: headless::setCursor(c.x, c.y); break;
    case CommandKind::ClickLeft: postClick(MessageType::LeftButtonDown); break;
    case CommandKind::ClickRight: postClick(MessageType::RightButtonDown); break;
    case CommandKind::ActivateOff: headless::activate(false); break;
    case CommandKind::ActivateOn: headless::activate(true); break;
    case CommandKind::Close: headless::post({MessageType::Close, 0, 0}); break;
    case CommandKind::Dump: writeFile(c, dumpState(headless::now()) + "\n"); break;
    case CommandKind::Shot: {
      std::string reason;
      if (!writeScreenshot(c.file, reason)) scriptFailure(c.line, reason);
      break;
    }
  }
  return false;
}

// The driver: runs commands up to and including the next wait; the script's end drops the game.
void drive() {
  Command command;
  while (fetchCommand(command))
    if (run(command)) return;
  // Ends the process from inside the driver, so WinMain does not return when a script runs out.
  finish(0);
}

// Looks first at the command put back, then at the parsed script, then at standard input. False
// means there are no more commands, and an unparsable input line does not return at all.
bool fetchCommand(Command& command) {
  if (pushedBack) {
    command = *pushedBack;
    pushedBack.reset();
    return true;
  }
  if (nextCommand < commands.size()) {
    command = commands[nextCommand++];
    return true;
  }
  if (!readingInput) return false;
  // The program at the other end may wait for the log of the last step before it sends the next
  // command; without the flush both sides could wait for each other.
  std::fflush(stdout);
  std::string line;
  // Lines that hold no command are passed over. One that does ends the loop, leaving later input
  // unread until the next call.
  while (std::getline(std::cin, line)) {
    bool hasCommand = false;
    ScriptError error;
    if (!parseLine(line, ++inputLine, inputStarted, command, hasCommand, error))
      scriptFailure(error.line, error.reason);
    if (hasCommand) return true;
  }
  return false;
}

}  // namespace

constexpr char kUsage[] =
    "usage: game-script [--dir DIR] [--record JOURNAL] SCRIPT\n"
    "       game-script [--dir DIR] --replay JOURNAL [--dump FILE] [--pictures DIR FRAME,...] [--quiet]\n"
    "Runs the game headless, driven by SCRIPT (- for standard input), logging what a player\n"
    "would see and hear; or plays back a journal the game recorded, with the same log and one\n"
    "line per finished game; the settings and score files of the game folder are written as the\n"
    "run wrote them. A journal that cannot be trusted ends with a message and status 3.\n"
    "  --dir DIR         change into the game folder DIR first\n"
    "  --record JOURNAL  record the run into the journal file JOURNAL (a new file)\n"
    "  --replay JOURNAL  play the journal back instead of a script\n"
    "  --dump FILE       with --replay: write the state dump at the journal's end to FILE\n"
    "  --pictures DIR FRAME,...  with --replay: write the picture shown at each of those frames\n"
    "                    to DIR/frame-FRAME.png\n"
    "  --quiet           with --replay: no log but the finished games' lines, as the verifier replays\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n";

// A status of its own, so that callers can tell a refused journal from bad arguments or an
// unwritable dump, which give 2.
constexpr int kJournalRefused = 3;

void printGame(const journal::FinishedGame& g) {
  std::string name;
  // Quotes and backslashes get a backslash, so the end of the quoted name stays clear: a"b is
  // logged as a\"b.
  for (const char ch : g.name) {
    if (ch == '"' || ch == '\\') name += '\\';
    name += ch;
  }
  seam::logLine("game difficulty " + std::to_string(g.difficulty) + " score " + std::to_string(g.score) + " name \"" +
                name + "\" frame " + std::to_string(g.frame));
}

// --pictures: the frames whose pictures a replay writes, and where.
struct Pictures {
  std::string folder;
  std::set<uint64_t> frames;
} pictures;

void writePictureOfFrame() {
  const uint64_t frame = seam::currentFrame();
  if (!pictures.frames.count(frame)) return;
  std::string reason;
  const std::string path = pictures.folder + "/frame-" + std::to_string(frame) + ".png";
  if (!writeScreenshot(path, reason)) std::fprintf(stderr, "game-script: %s: %s\n", path.c_str(), reason.c_str());
}

// "120,480,900" into frames; false when it is not such a list.
bool parseFrames(const std::string& list, std::set<uint64_t>& frames) {
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string number = list.substr(at, comma - at);
    if (number.empty() || number.size() > 10 || number.find_first_not_of("0123456789") != std::string::npos)
      return false;
    frames.insert(std::stoull(number));
    at = comma + 1;
  }
  return !frames.empty();
}

// --replay: the journal answers; the log as ever, a line per finished game, the dump at the end.
int replay(const std::string& journalPath, const std::string& dumpPath, bool quiet) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!journal::readFile(journalPath, bytes, error)) {
    std::fprintf(stderr, "game-script: %s\n", error.c_str());
    return kJournalRefused;
  }
  const journal::ReadResult read = journal::readJournal(bytes.data(), bytes.size());
  if (!read.ok) {
    std::fprintf(stderr, "game-script: %s: %s\n", journalPath.c_str(), read.error.c_str());
    return kJournalRefused;
  }
  journal::PlaybackSettings settings;
  settings.onGame = printGame;
  settings.writeFiles = true;
  if (!pictures.frames.empty()) {
    settings.drawing = true;  // the same answers, with the pixels moved
    settings.onFrame = writePictureOfFrame;
  }
  settings.quiet = quiet;
  const journal::PlaybackRun run = journal::playJournal(read, settings);
  if (run.gameQuit) seam::logLine("exit " + std::to_string(run.exitCode));
  std::fflush(stdout);
  if (!dumpPath.empty()) {
    std::ofstream file(dumpPath, std::ios::binary);
    file << dumpState(seam::lastTick()) << "\n";
    file.close();
    if (!file) {
      std::fprintf(stderr, "game-script: cannot write %s\n", dumpPath.c_str());
      return 2;
    }
  }
  if (run.refused) {
    std::fprintf(stderr, "game-script: %s: %s\n", journalPath.c_str(), run.message.c_str());
    return kJournalRefused;
  }
  if (!run.gameQuit) std::fprintf(stderr, "game-script: %s\n", run.message.c_str());
  return run.gameQuit ? run.exitCode : 0;
}

// The command line.
struct Options {
  std::string directory, scriptPath, recordPath, replayPath, dumpPath;
  bool quiet = false;
};

// Reads the command line into options; an exit status when it settles the run by itself (--help,
// --version, a mistake), -1 when the run goes on.
int readOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      o.directory = argv[++i];
      continue;
    }
    if (arg == "--record" && i + 1 < argc) {
      o.recordPath = argv[++i];
      continue;
    }
    if (arg == "--replay" && i + 1 < argc) {
      o.replayPath = argv[++i];
      continue;
    }
    if (arg == "--quiet") {
      o.quiet = true;
      continue;
    }
    if (arg == "--dump" && i + 1 < argc) {
      o.dumpPath = argv[++i];
      continue;
    }
    if (arg == "--pictures" && i + 2 < argc) {
      pictures.folder = argv[++i];
      if (!parseFrames(argv[++i], pictures.frames)) {
        std::fprintf(stderr, "game-script: --pictures takes a folder and frame numbers such as 120,480\n");
        return 2;
      }
      continue;
    }
    // "-" alone is standard input, not an option.
    if (const int answer = cli::answerStandardOption(arg.c_str(), "game-script", kUsage); answer >= 0) return answer;
    if (!o.scriptPath.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    o.scriptPath = arg;
  }
  return -1;
}

// --dir: false, told on stderr, when the folder cannot be entered.
bool enterFolder(const std::string& directory) {
  if (directory.empty() || chdir(directory.c_str()) == 0) return true;
  std::fprintf(stderr, "game-script: cannot change into %s\n", directory.c_str());
  return false;
}

// The script's commands, from its file or, for "-", read from standard input as the run goes;
// false, told on stderr, when the file cannot be read.
bool loadScript(const std::string& scriptPath) {
  if (scriptPath == "-") {
    readingInput = true;
    return true;
  }
  std::ifstream file(scriptPath, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "game-script: cannot read %s\n", scriptPath.c_str());
    return false;
  }
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ScriptError error;
  if (!parseScript(text, commands, error)) scriptFailure(error.line, error.reason);
  return true;
}

// Set-up commands before the first other one apply before start-up; that one waits.
void applySetupCommands() {
  Command c;
  while (fetchCommand(c)) {
    if (!isSetupCommand(c.kind)) {
      pushedBack = c;
      break;
    }
    if (c.kind == CommandKind::Time)
      headless::setStartTick(static_cast<uint32_t>(c.number));
    else if (c.kind == CommandKind::LocalTime)
      headless::setStartTime(c.number);
    else
      run(c);
  }
}

// --record: the run is recorded into a journal; false, told on stderr, when it cannot be opened.
bool startRecording(const std::string& recordPath) {
  journalWriter = std::make_unique<journal::Writer>();
  std::string error;
  if (!journalWriter->open(recordPath, error)) {
    std::fprintf(stderr, "game-script: cannot record into %s: %s\n", recordPath.c_str(), error.c_str());
    return false;
  }
  recording = std::make_unique<journal::Recording>(*journalWriter);
  return true;
}

int main(int argc, char** argv) {
  Options o;
  if (const int status = readOptions(argc, argv, o); status >= 0) return status;
  if (!o.replayPath.empty()) {
    if (!o.scriptPath.empty() || !o.recordPath.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    if (!enterFolder(o.directory)) return 2;
    return replay(o.replayPath, o.dumpPath, o.quiet);
  }
  // Drivers that start game-script themselves ask for the journal this way.
  if (const char* record = std::getenv("GAME_SCRIPT_RECORD"); record && *record && o.recordPath.empty())
    o.recordPath = record;
  if (o.scriptPath.empty() || !o.dumpPath.empty() || !pictures.frames.empty() || o.quiet) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!loadScript(o.scriptPath) || !enterFolder(o.directory)) return 2;
  if (const char* failing = std::getenv("GAME_SCRIPT_FAIL")) {
    std::istringstream steps(failing);
    for (std::string step; std::getline(steps, step, ',');) headless::failStep(step);
  }
  applySetupCommands();
  headless::setDriver(drive);
  Xon_set_clock(virtualTicks);
  if (!o.recordPath.empty() && !startRecording(o.recordPath)) return 2;
  const int exitCode = WinMain(1);
  closeJournal(true, exitCode);
  seam::logLine("exit " + std::to_string(exitCode));
  finish(exitCode);
}
