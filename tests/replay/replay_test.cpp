// Whole runs recorded headless and played back: through game-script --replay (the log, the line
// per finished game, the final dump) and through the verifier.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <type_traits>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "journal/format.h"
#include "journal/playback.h"
#include "journal/verify.h"
#include "journal/viewer.h"
#include "platform/headless/screen.h"
#include "platform/journal/seam.h"
#include "render/panel.h"
#include "rules/effects.h"
#include "rules/game_state.h"
#include "rules/random.h"
#include "shell/main_loop.h"
#include "tests/e2e/bot.h"
#include "tests/support/files.h"
#include "tests/support/game_script.h"

// The CD library itself, past the recording layer the link puts in front of it.
extern "C" int32_t __real_Xon_CD_is_playing(void);

namespace fs = std::filesystem;
using testsupport::countLines;
using testsupport::GameFolder;
using testsupport::GameRun;
using testsupport::Json;
using testsupport::LiveGame;
using testsupport::readFile;

namespace {

const char* const fixedStart = "localtime 2001-02-03 04:05:06\n";
constexpr int64_t fixedStartSeconds = 981173106;

bool untilBombAndLevel(const PlayRecord& record) {
  return !(record.sawBomb && record.sawLevelUp) && record.pieces < 150;
}

std::vector<uint8_t> readBytes(const fs::path& path) {
  const std::string text = readFile(path);
  return {text.begin(), text.end()};
}

// The log without the replay's own lines (one per finished game).
std::string withoutGameLines(const std::string& log) {
  std::istringstream lines(log);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.find("] game difficulty ") == std::string::npos) kept += line + "\n";
  return kept;
}

GameRun replay(const GameFolder& folder, const std::string& journal, const std::string& dump = "") {
  const std::string command = "'" GAME_SCRIPT "' --dir '" + folder.path().string() + "' --replay '" + journal + "'" +
                              (dump.empty() ? "" : " --dump '" + dump + "'") + " > '" +
                              folder.beside("replay-log.txt").string() + "' 2> '" +
                              folder.beside("replay-errors.txt").string() + "'";
  const int status = std::system(command.c_str());
  GameRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.log = readFile(folder.beside("replay-log.txt"));
  run.errors = readFile(folder.beside("replay-errors.txt"));
  return run;
}

// One whole game, recorded once for all the cases: the bot plays to the end with a bomb and a
// level, the game goes to the background and back and stalls, each pausing it, on the way, the
// name ACE is typed, and F12 ends the game, which saves its files and writes its final dump.
class RecordedGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new GameFolder;
    journalPath = folder->beside("run.qrj").string();
    const std::string finalDump = folder->beside("final.json").string();
    setenv("GAME_SCRIPT_RECORD", journalPath.c_str(), 1);
    setenv("QUORIX_FINAL_DUMP", finalDump.c_str(), 1);
    {
      LiveGame live(*folder, fixedStart);
      live.send("wait 100\nkey press RETURN\nwait 50\nactivate off\nwait 700\nactivate on\nwait 100\n");
      // Back from the background the game is paused: the menu's highlight moves, the right button
      // resumes; then a stall of three seconds pauses it again and Escape resumes.
      live.send("mouse 500 120\nkey press DOWN\nclick right\nwait 200\n");
      live.send("frame 3000\nwait 1\nframe 16\nwait 100\nkey press ESCAPE\nwait 50\n");
      const PlayRecord record = playGame(live, 400, untilBombAndLevel);
      finalScore = record.last["targetScore"].get<int>();
      live.send("key press A\nkey press C\nkey press E\nkey press RETURN\nwait 30\n");
      named = new Json(live.dump());
      live.send("key press F12\nwait 4000\n");
      recordedLog = new std::string(live.finish().log);
    }
    unsetenv("GAME_SCRIPT_RECORD");
    unsetenv("QUORIX_FINAL_DUMP");
    lastState = new Json(Json::parse(readFile(finalDump)));
  }
  static void TearDownTestSuite() {
    delete named;
    delete lastState;
    delete recordedLog;
    delete folder;
  }
  // A fresh game folder holding the pictures the recorded run converted at its start, as the
  // game folder it ran in does, and the settings and scores as they were before it.
  static void prepare(const GameFolder& other) {
    for (const char* picture : {"titlenew.bmp", "resurs.bmp", "thank.bmp"})
      fs::copy_file(folder->game("data") / picture, other.game("data") / picture, fs::copy_options::overwrite_existing);
  }
  static GameFolder* folder;
  static std::string journalPath;
  static int finalScore;
  static Json* named;
  static Json* lastState;
  static std::string* recordedLog;
};

GameFolder* RecordedGame::folder = nullptr;
std::string RecordedGame::journalPath;
int RecordedGame::finalScore = 0;
Json* RecordedGame::named = nullptr;
Json* RecordedGame::lastState = nullptr;
std::string* RecordedGame::recordedLog = nullptr;

TEST_F(RecordedGame, ReplayHeadlessGivesTheRecordedRun) {
  ASSERT_EQ((*named)["localScores"][1][0]["name"], "ACE");
  GameFolder other;
  prepare(other);
  const std::string dump = other.beside("replayed.json").string();
  const GameRun result = replay(other, journalPath, dump);
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(Json::parse(readFile(dump)), *lastState);
  EXPECT_EQ(withoutGameLines(result.log), *recordedLog);
  const std::regex gameLine(R"(\] game difficulty 1 score (\d+) name "ACE" frame (\d+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(result.log, m, gameLine)) << result.log;
  EXPECT_EQ(std::stoi(m[1]), finalScore);
  EXPECT_EQ(countLines(result.log, "] game "), 1);
  // The files the game saved as it quit, written again by the replay.
  for (const char* file : {"data/local.dat", "config.ini"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(other.read(file), folder->read(file));
  }
  EXPECT_NE(other.read("data/local.dat"), GameFolder().read("data/local.dat")) << "the game saved its score";
}

// A replay needs no earlier start: in a fresh folder, which lacks the pictures a first start
// converts, the first run's journal and a later run's (whose folder had them already) replay as
// they do where they were recorded, through game-script and the verifier, and nothing is written.
TEST_F(RecordedGame, ReplaysInAFreshFolder) {
  const std::string later = folder->beside("later.qrj").string();
  const GameRun laterRun = testsupport::runGame(
      *folder, std::string(fixedStart) + "wait 500\nkey press F12\nwait 4000\n", {"GAME_SCRIPT_RECORD=" + later});
  ASSERT_EQ(laterRun.exitCode, 0) << laterRun.errors;
  ASSERT_EQ(laterRun.log.find("command data/conv"), std::string::npos) << "the later run converted again";
  struct Case {
    const char* name;
    std::string journal;
    int games;
  };
  const Case cases[] = {
      {"the first run, which converted the pictures", journalPath, 1},
      {"a later run, which found them", later, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder fresh;
    ASSERT_FALSE(fresh.exists("data/titlenew.bmp"));
    const GameRun here = replay(*folder, c.journal);
    const GameRun there = replay(fresh, c.journal);
    EXPECT_EQ(there.exitCode, here.exitCode) << there.errors;
    EXPECT_EQ(there.errors, here.errors);
    EXPECT_EQ(there.log, here.log);
    journal::setVerifyGameFolder(fresh.game().string());
    const std::vector<uint8_t> bytes = readBytes(c.journal);
    const journal::VerifyResult verified = journal::verifyJournal(bytes.data(), bytes.size(), 30);
    EXPECT_TRUE(verified.ok) << verified.error;
    EXPECT_EQ(static_cast<int>(verified.games.size()), c.games);
    for (const char* picture : {"data/titlenew.bmp", "data/resurs.bmp", "data/thank.bmp"})
      EXPECT_FALSE(fresh.exists(picture)) << picture;
  }
}

TEST_F(RecordedGame, TheSameJournalTwiceGivesTheSameOutput) {
  const std::string first = folder->beside("first.json").string(), second = folder->beside("second.json").string();
  const GameRun a = replay(*folder, journalPath, first);
  const GameRun b = replay(*folder, journalPath, second);
  EXPECT_EQ(a.exitCode, b.exitCode);
  EXPECT_EQ(a.log, b.log);
  EXPECT_EQ(a.errors, b.errors);
  EXPECT_EQ(readFile(first), readFile(second));
}

// The replay's world differs from the run's: a data file is not the one the run loaded. A sound
// is read by the layer, a bitmap known by its loader's read (drawn in game-script, sized only in
// the verifier), a song by the layer's own read.
TEST_F(RecordedGame, ADifferentDataFileIsRefusedWithTheCallAndTheFrame) {
  struct Case {
    const char* file;
    const char* refusal;
  };
  const Case cases[] = {
      {"data/Boom.wav", "readSoundFile data\\Boom.wav is not the file"},
      {"data/Blocks.bmp", "loadBitmapFile data\\Blocks.bmp is not the file"},
      {"data/music0.mid", "loadMidiSong data\\music0.mid is not the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GameFolder other;
    prepare(other);
    fs::copy_file(journalPath, other.beside("run.qrj"));
    std::vector<uint8_t> bytes = other.read(c.file);
    ASSERT_GT(bytes.size(), 100u);
    bytes.push_back(0);  // past what either reader of the file looks at
    other.write(c.file, bytes);

    const GameRun result = replay(other, other.beside("run.qrj").string());
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.errors.find(std::string("journal refused at frame 0: ") + c.refusal), std::string::npos)
        << result.errors;

    journal::setVerifyGameFolder(other.game().string());
    const std::vector<uint8_t> journalBytes = readBytes(journalPath);
    const journal::VerifyResult verified = journal::verifyJournal(journalBytes.data(), journalBytes.size(), 30);
    EXPECT_FALSE(verified.ok);
    EXPECT_NE(verified.error.find(c.refusal), std::string::npos) << verified.error;
  }
}

TEST_F(RecordedGame, TheVerifierFindsTheGameAndRefusesDamage) {
  journal::setVerifyGameFolder(folder->game().string());
  const std::vector<uint8_t> bytes = readBytes(journalPath);

  const journal::VerifyResult whole = journal::verifyJournal(bytes.data(), bytes.size(), 30);
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_TRUE(whole.complete);
  ASSERT_EQ(whole.games.size(), 1u);
  const journal::FinishedGame& game = whole.games[0];
  EXPECT_EQ(game.difficulty, 1);
  EXPECT_EQ(game.score, finalScore);
  EXPECT_EQ(game.name, "ACE");
  EXPECT_TRUE(game.enteredLocalTable);
  EXPECT_LT(game.frame, (*named)["frames"].get<uint32_t>());
  EXPECT_GT(game.endedAt, fixedStartSeconds);
  EXPECT_LE(game.endedAt, fixedStartSeconds + (*lastState)["now"].get<int64_t>() / 1000 + 1);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    double cpuSeconds;
    bool ok, complete;
    const char* said;
  };
  std::vector<uint8_t> changed = bytes;
  changed[changed.size() / 2] ^= 0x10;
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 3));
  const std::vector<Case> cases = {
      {"a changed byte", changed, 30, false, false, ""},
      {"a cut journal plays to its cut", cut, 30, true, false, ""},
      {"no CPU time to spare", bytes, 1e-6, false, false, "CPU time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const journal::VerifyResult r = journal::verifyJournal(c.bytes.data(), c.bytes.size(), c.cpuSeconds);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (c.ok) {
      EXPECT_EQ(r.complete, c.complete);
    }
    if (!c.ok) {
      EXPECT_NE(r.error.find(c.said), std::string::npos) << r.error;
    }
  }
}

// What a replay leaves in the core's records, to hold two replays of one journal side by side.
struct ReplayEnd {
  bool refused = true;
  uint64_t answers = 0, frames = 0, ticks = 0;
  uint32_t random = 0;
  int32_t score = 0, clockSecond = 0, particles = 0, games = 0;
  bool colonVisible = false;
  bool operator==(const ReplayEnd&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReplayEnd& e) {
  return out << "refused " << e.refused << " answers " << e.answers << " frames " << e.frames << " ticks " << e.ticks
             << " random " << e.random << " score " << e.score << " clock " << e.clockSecond << " colon "
             << e.colonVisible << " particles " << e.particles << " games " << e.games;
}

// Runs work in a child process of its own (the core's records start fresh there) and brings back
// what it returned; a default Result when the child could not tell.
template <typename Result, typename Work>
Result inChild(Work work) {
  static_assert(std::is_trivially_copyable_v<Result>, "the result comes back through a pipe as bytes");
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Result result = work();
    const bool sent = write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  Result result;
  const bool got = read(fds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return got ? result : Result{};
}

// Plays the journal through the core in a child process, with or without pixels, in the game folder.
ReplayEnd playInChild(const fs::path& gameFolder, const journal::ReadResult& journal, bool drawing) {
  return inChild<ReplayEnd>([&] {
    ReplayEnd end;
    if (chdir(gameFolder.c_str()) == 0) {
      journal::PlaybackSettings settings;
      settings.drawing = drawing;
      settings.quiet = true;
      const journal::PlaybackRun run = journal::playJournal(journal, settings);
      end = {run.refused,   seam::answerCount(),   loop.framesRun,
             loop.ticksRun, randomState(),         game.score.get(),
             clockSecond,   activeParticleCount(), static_cast<int32_t>(run.games.size()),
             colonVisible};
    }
    return end;
  });
}

// Frames without pixels leave out only their pictures: the journal drives the core through the
// same calls, draws, clock and records either way, the loss of the display included.
TEST_F(RecordedGame, PlaybackWithoutPixelsEndsAsPlaybackWithThem) {
  const std::vector<uint8_t> bytes = readBytes(journalPath);
  const journal::ReadResult journal = journal::readJournal(bytes.data(), bytes.size());
  ASSERT_TRUE(journal.ok) << journal.error;
  const ReplayEnd drawn = playInChild(folder->game(), journal, true);
  const ReplayEnd blind = playInChild(folder->game(), journal, false);
  ASSERT_FALSE(drawn.refused) << drawn;
  EXPECT_EQ(drawn.games, 1);
  EXPECT_GT(drawn.frames, 1000u);
  EXPECT_EQ(blind, drawn);
}

// Short runs that quit with F12 replay to the same exit, their log to the last line: a plain
// one, and runs whose start-up met a failing platform (a message box, no sound at all).
TEST(ReplayedRun, QuitsWhereTheRunQuit) {
  struct Case {
    const char* name;
    const char* failing;  // GAME_SCRIPT_FAIL
    const char* logHas;
  };
  const Case cases[] = {
      {"plain", "", "exit 0"},
      {"no synthesizer: a message box", "MIDI", "box \"Brannoc's SoundEngine\""},
      {"no sound output", "Sound", "exit 0"},
      {"no display mode: the game ends at start", "SetDisplayMode", "box \"\" \"SetDisplayMode FAILED\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder folder;
    const std::string journal = folder.beside("quit.qrj").string();
    const GameRun recorded = testsupport::runGame(
        folder,
        std::string(fixedStart) +
            "wait 100\nkey press RETURN\nwait 3000\nkey press ESCAPE\nwait 50\nkey press F12\nwait 4000\n",
        {"GAME_SCRIPT_RECORD=" + journal, std::string("GAME_SCRIPT_FAIL=") + c.failing});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.errors;
    ASSERT_EQ(countLines(recorded.log, "exit 0"), 1);
    ASSERT_EQ(countLines(recorded.log, c.logHas), 1) << recorded.log;
    const GameRun replayed = replay(folder, journal);
    EXPECT_EQ(replayed.exitCode, 0) << replayed.errors;
    EXPECT_EQ(replayed.errors.find("game-script:"), std::string::npos) << replayed.errors;
    EXPECT_EQ(replayed.log, recorded.log);
  }
}

// A game left running for a week on virtual time (a second a frame, so the run is quick): the
// journal stops where a reader would, with a line that says so, and replays to that point.
TEST(ReplayedRun, AWeekLeftRunningRecordsWhatAReplayReads) {
  GameFolder folder;
  const std::string journal = folder.beside("week.qrj").string();
  const GameRun recorded = testsupport::runGame(folder, std::string(fixedStart) + "frame 1000\nwait 604800000\n",
                                                {"GAME_SCRIPT_RECORD=" + journal});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.errors;
  EXPECT_NE(recorded.errors.find("recording off"), std::string::npos) << recorded.errors;
  EXPECT_NE(recorded.errors.find("as many events as a replay reads"), std::string::npos) << recorded.errors;
  const GameRun replayed = replay(folder, journal);
  EXPECT_EQ(replayed.exitCode, 0) << replayed.errors;
  EXPECT_NE(replayed.errors.find("cut short"), std::string::npos) << replayed.errors;
}

// What the on-screen replay showed as it ended.
struct ScreenEnd {
  int status = -1;
  int notePixels = -1;  // of the end note's colour, in the band above the overlay line
  int noteRight = -1;   // the rightmost of them
  int framesShown = 0;
};

ScreenEnd viewInChild(const fs::path& gameFolder, const std::string& journalFile) {
  return inChild<ScreenEnd>([&] {
    ScreenEnd end;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(gameFolder.c_str()) != 0) return end;
    journal::ViewerOptions options;
    options.speed = 16;
    options.leaveAtEnd = true;
    end.status = journal::viewJournal(journalFile, options);
    const platform::Surface& shown = headless::shownPicture();
    end.notePixels = 0;
    for (int y = 560; y < 580; ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (shown.row(y)[x] == journal::endNoteColour565()) {
          ++end.notePixels;
          end.noteRight = std::max(end.noteRight, x);
        }
    end.framesShown = static_cast<int>(headless::shownPictureCount());
    return end;
  });
}

// The replay on screen says on its last picture how it ended: refused part way, the journal cut
// short, or its end reached; a file that is not a journal at all (missing, a folder, a FIFO) is
// refused on screen too. The reason goes to stderr as well.
TEST(ReplayedRun, TheScreenSaysHowTheReplayEnded) {
  GameFolder folder;
  const std::string whole = folder.beside("whole.qrj").string();
  const GameRun recorded = testsupport::runGame(
      folder,
      std::string(fixedStart) +
          "wait 1500\nkey press RETURN\nwait 3000\nkey press ESCAPE\nwait 300\n"
          "key press F12\nwait 4000\n",
      {"GAME_SCRIPT_RECORD=" + whole});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.errors;
  const std::vector<uint8_t> bytes = readBytes(whole);
  const std::string cut = folder.beside("cut.qrj").string();
  {
    const journal::ReadResult r = journal::readJournal(bytes.data(), bytes.size());
    ASSERT_TRUE(r.ok) << r.error;
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() / 2));
  }
  const std::string damaged = folder.beside("damaged.qrj").string();
  {
    std::vector<uint8_t> changed = bytes;
    changed[changed.size() / 2] ^= 0x20;
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(changed.data()), std::streamsize(changed.size()));
  }
  const std::string folderNamed = folder.beside("a-folder.qrj").string();
  fs::create_directory(folderNamed);
  const std::string fifo = folder.beside("fifo.qrj").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string longPath =
      folder.beside(std::string(120, 'd') + "/" + std::string(120, 'e') + "/gone.qrj").string();
  GameFolder otherData;
  {
    testsupport::Bytes picture = otherData.read("data/Blocks.bmp");
    picture[picture.size() - 1] ^= 0xff;
    otherData.write("data/Blocks.bmp", picture);
  }
  struct Case {
    const char* name;
    const GameFolder& where;
    std::string journal;
    int status;
  };
  const Case cases[] = {
      {"the end reached", folder, whole, 0},
      {"cut short", folder, cut, 0},
      {"refused part way", otherData, whole, 3},
      {"refused before it plays", folder, damaged, 3},
      {"no such file", folder, folder.beside("missing.qrj").string(), 3},
      {"a folder", folder, folderNamed, 3},
      {"a FIFO, which never blocks the replay", folder, fifo, 3},
      {"no such file in a long folder path", folder, longPath, 3},
  };
  std::set<int> counts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenEnd end = viewInChild(c.where.path(), c.journal);
    EXPECT_EQ(end.status, c.status);
    EXPECT_GT(end.framesShown, 0);
    EXPECT_GT(end.notePixels, 50) << "no note on the last picture";
    EXPECT_LT(end.noteRight, 790) << "the note runs off the picture";
    counts.insert(end.notePixels);
  }
  EXPECT_EQ(counts.size(), std::size(cases)) << "each ending has its own words";
}

// What a replay of a run with CD music did with the disc here.
struct DiscHeard {
  bool refused = true;
  int32_t games = -1;
  uint64_t frames = 0;
  uint64_t framesPlaying = 0;  // frames after which the disc here played
  bool playingAfter = true;    // still playing once the playback had ended
};

uint64_t framesPlaying = 0;
void notePlaying() {
  if (__real_Xon_CD_is_playing() != 0) ++framesPlaying;
}

// Plays the journal through the core in a child process, in the game folder (its xon.ini names
// the disc), with sound on as the on-screen replay plays or off as the verifier and game-script do.
DiscHeard playWithDiscInChild(const fs::path& gameFolder, const journal::ReadResult& journal, bool sound) {
  return inChild<DiscHeard>([&] {
    DiscHeard heard;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("QUORIX_CD_IMAGE");
    if (chdir(gameFolder.c_str()) == 0) {
      journal::PlaybackSettings settings;
      settings.sound = sound;
      settings.quiet = true;
      settings.onFrame = notePlaying;
      const journal::PlaybackRun run = journal::playJournal(journal, settings);
      heard = {run.refused, static_cast<int32_t>(run.games.size()), loop.framesRun, framesPlaying,
               __real_Xon_CD_is_playing() != 0};
    }
    return heard;
  });
}

// The files of a folder with their sizes and times.
std::string listing(const fs::path& folder) {
  std::string out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    out += entry.path().string();
    if (entry.is_regular_file())
      out += " " + std::to_string(entry.file_size()) + " " +
             std::to_string(entry.last_write_time().time_since_epoch().count());
    out += "\n";
  }
  return out;
}

// A run that switches to CD music, lets the last track end so the next starts, and quits: its
// replay with sound plays the disc here and stops it at the end; without sound the disc is never
// played. Either way the replay ends as the run did and writes nothing.
TEST(ReplayedRun, CdMusicPlaysHereOnlyWithSound) {
  GameFolder folder;
  for (const char* ext : {".cue", ".bin"})
    fs::copy_file(fs::path(TESTDATA_DIR) / (std::string("cd5") + ext), folder.path() / (std::string("cd5") + ext));
  std::ofstream(folder.path() / "xon.ini") << "image=cd5.cue\n";
  const std::string journalPath = folder.beside("cd.qrj").string();
  const GameRun recorded = testsupport::runGame(
      folder,
      std::string(fixedStart) +
          "wait 50\nkey press DOWN\nkey press RETURN\nkey press DOWN\nkey press DOWN\nkey press RETURN\nwait 20\n"
          "key press 5\nwait 3000\nkey press ESCAPE\nwait 50\nkey press F12\nwait 4000\n",
      {"GAME_SCRIPT_RECORD=" + journalPath});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.errors;
  ASSERT_EQ(countLines(recorded.log, "cd play 5"), 1) << recorded.log;
  ASSERT_EQ(countLines(recorded.log, "cd play 1"), 2) << "the track after the last" << recorded.log;
  ASSERT_EQ(countLines(recorded.log, "cd stop"), 1) << recorded.log;

  const std::vector<uint8_t> bytes = readBytes(journalPath);
  const journal::ReadResult journal = journal::readJournal(bytes.data(), bytes.size());
  ASSERT_TRUE(journal.ok) << journal.error;
  const std::string before = listing(folder.path());
  const DiscHeard silent = playWithDiscInChild(folder.path(), journal, false);
  const DiscHeard heard = playWithDiscInChild(folder.path(), journal, true);
  EXPECT_EQ(listing(folder.path()), before);
  for (const DiscHeard* run : {&silent, &heard}) {
    EXPECT_FALSE(run->refused);
    EXPECT_GT(run->frames, 100u);
    EXPECT_FALSE(run->playingAfter);
  }
  EXPECT_EQ(heard.frames, silent.frames);
  EXPECT_EQ(silent.framesPlaying, 0u);
  // The disc plays from the switch to CD music to the quit, most of the run.
  EXPECT_GT(heard.framesPlaying, heard.frames / 2) << heard.framesPlaying << " of " << heard.frames;
}

}  // namespace
