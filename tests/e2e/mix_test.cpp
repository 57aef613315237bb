// The mix at its densest, as the game renders it: a game over loud music, played until rows
// have gone three or four at once (a landing, the burst and a cheering voice on one tick) and a
// bomb has blown, recorded through the headless output. Nothing may reach -1 dBFS and no crest
// may be cut flat, while those moments still stand out loud.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bot.h"
#include "tests/support/game_script.h"

using namespace testsupport;

namespace {

// Plays well until rows have gone three or four at once and a bomb has come, then for a few
// pieces more, in which the bomb falls and blows.
int piecesAfterBoth = 0;
bool untilBonusRowsAndBlast(const PlayRecord& record) {
  if (record.sawBonusRows && record.sawBomb) ++piecesAfterBoth;
  return piecesAfterBoth < 6 && record.pieces < 300;
}

// The output's samples after the 44-byte header the headless writer puts first.
std::vector<int16_t> samplesOf(const Bytes& wav) {
  std::vector<int16_t> samples;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(wav[i] | (wav[i + 1] << 8))));
  return samples;
}

// The output environment is inherited by the game-script a LiveGame starts.
class AudioOut {
 public:
  explicit AudioOut(const std::string& path) { setenv("QUORIX_AUDIO_OUT", path.c_str(), 1); }
  ~AudioOut() { unsetenv("QUORIX_AUDIO_OUT"); }
};

}  // namespace

TEST(Mix, RowBurstsAndABlastOverLoudMusicStayUnderMinusOneDbfs) {
  GameFolder folder;
  const std::string out = folder.beside("mix.wav").string();
  Bytes wav;
  std::string log;
  {
    AudioOut audio(out);
    LiveGame live(folder, "localtime 2001-02-03 04:05:06\n");
    // The loudest of the tracks, then a game.
    live.send("wait 100\nkey press RETURN\nwait 50\nkey press 1\n");
    piecesAfterBoth = 0;
    const PlayRecord record = playGame(live, 300, untilBonusRowsAndBlast, true);
    ASSERT_TRUE(record.sawBonusRows) << record.pieces << " pieces, " << record.last.dump().substr(0, 400);
    ASSERT_TRUE(record.sawBomb);
    live.send("wait 3000\n");
    const GameRun result = live.finish();
    log = result.log;
  }
  ASSERT_GE(countLines(log, "sound data\\voice"), 1) << "a cheering voice";
  ASSERT_GE(countLines(log, "sound data\\vzriv.wav"), 1) << "a blast";
  wav = folder.read("../mix.wav");
  const std::vector<int16_t> samples = samplesOf(wav);
  ASSERT_GT(samples.size(), 44100u * 2 * 10);

  const double minusOneDbfs = 32768.0 * std::pow(10.0, -1.0 / 20);
  int loudest = 0, longestRun = 0, run = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    loudest = std::max(loudest, std::abs(int{samples[i]}));
    // A flattened crest: the same value again and again near the top, on one channel.
    const bool same = i >= 2 && samples[i] == samples[i - 2] && std::abs(int{samples[i]}) >= 0.9 * minusOneDbfs;
    run = same ? run + 1 : 0;
    longestRun = std::max(longestRun, run);
  }
  EXPECT_LE(loudest, minusOneDbfs);
  EXPECT_GE(loudest, 0.8 * minusOneDbfs) << "the densest moments are loud: they reach the limit";
  EXPECT_LE(longestRun, 1) << "no crest is cut flat";
}
