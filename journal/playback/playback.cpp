// Playback through the core: the seam answers from the journal, the core runs its own start-up
// and message loop, and the records are watched after every frame for the games that end.
#include "journal/playback.h"

#include <time.h>

#include <cstring>
#include <map>

#include "fileio/read_regular.h"
#include "persist/highscores.h"
#include "persist/startup_check.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/journal/seam.h"
#include "rules/game_state.h"
#include "rules/random.h"
#include "shell/main_loop.h"
#include "shell/menus.h"
#include "tools/conv/convert.h"

namespace journal {

namespace {

bool wellEmpty() {
  for (const auto& row : game.well)
    for (const Cell& cell : row)
      if (cell.kind != -1) return false;
  return true;
}

struct Running {
  PlaybackSettings settings;
  GameWatch watch;
  std::vector<FinishedGame> games;
  size_t told = 0;
  uint32_t framesSinceClock = 0;
};

Running* running = nullptr;

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Games whose result is known and not yet told go to the settings' onGame.
void tellGames(Running& r) {
  if (r.settings.onGame)
    for (; r.told < r.games.size(); ++r.told) r.settings.onGame(r.games[r.told]);
}

void afterFrame() {
  Running& r = *running;
  r.watch.observe(static_cast<uint32_t>(seam::currentFrame()), seam::wallClock(), r.games);
  tellGames(r);
  if (r.settings.cpuSecondsLimit > 0 && ++r.framesSinceClock >= 64) {
    r.framesSinceClock = 0;
    if (cpuSeconds() > r.settings.cpuSecondsLimit)
      throw seam::Refused("the replay used more than its " + std::to_string(r.settings.cpuSecondsLimit) +
                          " s of CPU time at frame " + std::to_string(seam::currentFrame()));
  }
  if (r.settings.onFrame) r.settings.onFrame();
}

uint64_t gameFrames() { return loop.framesRun; }

// What the game's first start makes in a folder that lacks them: the pictures converted from
// their JPEG files, in memory (a verifier may write no file), so that a replay in a fresh folder
// loads what the recorded run loaded after its own first start.
std::map<std::string, std::vector<uint8_t>> firstStartPictures() {
  std::map<std::string, std::vector<uint8_t>> made;
  for (const ConvertedPicture& picture : convertedPictures()) {
    if (platform::canOpenForReading(picture.bitmap)) continue;
    const fileio::ReadResult jpeg = fileio::readRegularFile(platform::hostPath(picture.jpeg).c_str(),
                                                            conv::kMaxInputBytes);
    if (!jpeg.ok()) continue;
    std::vector<uint8_t> bitmap;
    std::string error;
    if (conv::convert(jpeg.bytes.data(), jpeg.bytes.size(), bitmap, picture.jpeg, error))
      made[picture.bitmap] = std::move(bitmap);
  }
  return made;
}

}  // namespace

void countFramesOfTheGame() { seam::setFrameCounter(gameFrames); }

// One frame of the game in progress: what the player's inputs and the random sequence made of
// it. Left out: the name, the clocks, and what the difficulty sets (its effects on the piece
// and the score are in).
void GameWatch::addFrame() {
  const auto bits = [](float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  const int32_t words[] = {
      static_cast<int32_t>(randomState()),
      game.score.get(),
      game.level,
      game.piece.shape,
      game.piece.rotation,
      game.piece.x,
      static_cast<int32_t>(bits(game.piece.y)),
      game.piece.colour,
      game.nextPiece.shape,
      game.bomb.column,
      game.bomb.row,
      static_cast<int32_t>(bits(game.bomb.fall)),
      game.pieceFalling,
      game.inMenu | game.gameOver << 1 | game.bombPending << 2 | game.bombExploding << 3 | game.wellSettled << 4};
  // Folded, not hashed frame by frame: a SHA-256 of every frame cost a sixth of the replay. Each
  // lane is a chain of a strong 64-bit mixer over the words; the SHA-256 is taken of the lanes
  // and the frame count when the game ends.
  const auto mix = [](uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    return x ^ (x >> 33);
  };
  for (const int32_t w : words) {
    const uint64_t v = static_cast<uint32_t>(w);
    play_->a = mix(play_->a ^ v);
    play_->b = mix(play_->b + v * 0x9e3779b97f4a7c15ull + 1);
  }
  ++play_->frames;
}

bool GameWatch::observe(uint32_t frame, int64_t wallClock, std::vector<FinishedGame>& done) {
  bool tookRow = false;
  const bool playing = !game.gameOver;
  if (playing && !wasPlaying_) {
    startedAt_ = wallClock;
    play_ = Play{0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0};
  }
  if (play_ && (playing || wasPlaying_)) addFrame();
  // A game ends by filling the well: the well is emptied into debris, the high-score page opens
  // and the score goes into the table. Every other way to game over (a difficulty change) leaves
  // the well as it was and enters no score.
  if (wasPlaying_ && !playing && game.inMenu && menu.menuPage == HighScoresPage && wellEmpty()) {
    FinishedGame g{};
    g.difficulty = game.difficulty;
    g.score = game.score.get();
    g.frame = frame;
    g.endedAt = wallClock;
    g.startedAt = startedAt_;
    g.enteredLocalTable = game.nameEntryRow != -1;
    if (play_) {
      Sha256Builder id;
      static constexpr char kPlayVersion[] = "quorix play 2";
      id.add(kPlayVersion, sizeof kPlayVersion - 1);
      for (const uint64_t v : {play_->a, play_->b, play_->frames})
        for (int k = 0; k < 8; ++k) {
          const auto byte = static_cast<uint8_t>(v >> (8 * k));
          id.add(&byte, 1);
        }
      const Sha256 digest = id.finish();
      g.play.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
    }
    if (g.enteredLocalTable) {
      tookRow = true;
      waitingForName_ = true;
      row_ = game.nameEntryRow;
      pending_ = g;
    } else {
      done.push_back(g);
    }
  }
  if (waitingForName_ && game.nameEntryRow == -1) {
    const HighScoreEntry& entry = highScores.localScores[pending_.difficulty].entries[row_];
    pending_.name.assign(entry.name, strnlen(entry.name, sizeof entry.name));
    done.push_back(pending_);
    waitingForName_ = false;
  }
  if (!playing) play_.reset();
  wasPlaying_ = playing;
  return tookRow;
}

void GameWatch::finish(std::vector<FinishedGame>& done) {
  if (!waitingForName_) return;
  pending_.nameFinished = false;
  done.push_back(pending_);
  waitingForName_ = false;
}

PlaybackRun playJournal(const ReadResult& journal, const PlaybackSettings& settings) {
  PlaybackRun run;
  Running state;
  state.settings = settings;
  running = &state;
  countFramesOfTheGame();
  seam::setFrameObserver(afterFrame);
  seam::PlaybackOptions options;
  options.drawing = settings.drawing;
  options.sound = settings.sound;
  options.writeFiles = settings.writeFiles;
  options.quiet = settings.quiet;
  options.complete = journal.complete;
  options.lastFrame = journal.lastFrame;
  options.standInBitmaps = firstStartPictures();
  try {
    // The display starts as a fresh program's, whatever this process did with it before.
    platform::releaseDisplay();
    seam::startPlayback(journal.events.data(), journal.events.size(), options);
    run.exitCode = WinMain(1);
    run.gameQuit = true;
    if (!seam::playbackAtEnd())
      throw seam::Refused("the game quit at frame " + std::to_string(seam::currentFrame()) +
                          ", but the journal goes on");
    run.message = "the game quit with " + std::to_string(run.exitCode) + " at frame " +
                  std::to_string(seam::currentFrame());
  } catch (const seam::Ended& end) {
    run.message = end.what();
  } catch (const seam::Refused& refusal) {
    run.refused = true;
    run.message = refusal.what();
  }
  state.watch.finish(state.games);
  tellGames(state);
  seam::stopPlayback();
  seam::setFrameObserver(nullptr);
  running = nullptr;
  run.games = std::move(state.games);
  return run;
}

}  // namespace journal
