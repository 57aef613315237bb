// The recordings of the tracks: which recordings are taken, how one plays pass after pass with each
// pass's ring-out over the next, and that the game's own recordings sound as the synthesizer plays
// the tracks live (band by band, and second by second, across the loop too).
#include "platform/common/recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>

#include "platform/common/midi_synth.h"
#include "platform/common/mixer.h"
#include "tests/audio/fixtures.h"
#include "tools/recordmusic/encode.h"

using namespace fixtures;
using platform::recording::Player;
using platform::recording::Recording;
using platform::recording::Rendered;

namespace {

constexpr int kRate = platform::kOutputRate;

// A pass of a low tone and a ring-out of a higher one dying away, so that the two are told apart.
std::vector<float> toneRecording(size_t passFrames, size_t tailFrames) {
  std::vector<float> frames(2 * (passFrames + tailFrames));
  for (size_t i = 0; i < passFrames + tailFrames; ++i) {
    const double t = double(i) / kRate;
    const double v = i < passFrames ? 0.3 * std::sin(2 * std::numbers::pi * 330 * t)
                                    : 0.3 * std::sin(2 * std::numbers::pi * 880 * t) *
                                          (1.0 - double(i - passFrames) / double(tailFrames));
    frames[2 * i] = float(v);
    frames[2 * i + 1] = float(-v);
  }
  return frames;
}

Bytes encoded(const TempDir& dir, const std::vector<float>& frames, const std::string& key, uint64_t passFrames) {
  const auto path = dir.path() / "made.ogg";
  EXPECT_TRUE(recordmusic::encode(frames, key, passFrames, path));
  return readFile(path);
}

// What the player makes of `passes` passes, pulled in pieces of uneven sizes as an output would.
std::vector<float> played(std::unique_ptr<Recording> recording, int passes, size_t frames) {
  Player player;
  player.play(std::move(recording), passes);
  std::vector<float> out(2 * frames, 0.0f);
  const int sizes[] = {512, 333, 1024, 7};
  size_t at = 0;
  for (int i = 0; at < frames; ++i) {
    const int n = int(std::min<size_t>(sizes[i % 4], frames - at));
    if (player.render(out.data() + 2 * at, n) == Rendered::Silent) break;
    at += size_t(n);
  }
  return out;
}

// Root-mean-square of the difference against the reference, as a share of the reference's own.
double relativeError(const std::vector<float>& got, const std::vector<float>& want, size_t from, size_t to) {
  double diff = 0, level = 0;
  for (size_t i = 2 * from; i < 2 * to; ++i) {
    diff += (got[i] - want[i]) * (got[i] - want[i]);
    level += want[i] * want[i];
  }
  return std::sqrt(diff / std::max(level, 1e-12));
}

}  // namespace

TEST(Recording, OnlyARecordingOfThisSongWithItsPassIsTaken) {
  TempDir dir("recording-open");
  const std::vector<float> frames = toneRecording(kRate / 2, kRate / 10);
  const std::string key = platform::recording::songKey(text("the song's bytes"));
  struct Case {
    const char* name;
    Bytes bytes;
    const char* why;  // nullptr: taken
  };
  const Case cases[] = {
      {"made from this song", encoded(dir, frames, key, kRate / 2), nullptr},
      {"a pass as long as the whole", encoded(dir, frames, key, frames.size() / 2), nullptr},
      {"made from another song", encoded(dir, frames, platform::recording::songKey(text("other")), kRate / 2),
       "another song"},
      {"naming no song", encoded(dir, frames, "", kRate / 2), "names no song"},
      {"a pass beyond its end", encoded(dir, frames, key, frames.size()), "pass length"},
      {"no pass", encoded(dir, frames, key, 0), "pass length"},
      {"not Ogg Vorbis at all", text("OggS but nothing after it"), "not an Ogg Vorbis"},
      {"nothing", {}, "not an Ogg Vorbis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const auto r = Recording::open(c.bytes, key, why);
    if (!c.why) {
      ASSERT_TRUE(r) << why;
      EXPECT_EQ(r->frames(), frames.size() / 2);
    } else {
      EXPECT_FALSE(r);
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
  std::string why;
  EXPECT_FALSE(Recording::load((dir.path() / "missing.ogg").string(), key, why));
  EXPECT_EQ(why, "") << "a missing recording is no fault: the song is synthesized";
  EXPECT_EQ(platform::recording::pathFor("/game/data/music3.mid"), "/game/data/music/music3.ogg");
}

// Pass k starts k passes in; what sounds is every pass's own frames from its start, so the ring-out
// of a pass sounds over the next (over several, when it is the longer) and the last rings out alone.
TEST(Recording, PassesFollowEachOtherWithTheirRingOutsOverTheNext) {
  struct Case {
    const char* name;
    size_t pass, tail;
    int passes;
  };
  const Case cases[] = {
      {"one pass and its ring-out", kRate / 2, kRate / 5, 1},
      {"three passes", kRate / 2, kRate / 5, 3},
      {"a ring-out longer than two passes", kRate / 10, kRate / 4, 5},
      {"no ring-out", kRate / 4, 0, 3},
  };
  TempDir dir("recording-passes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> source = toneRecording(c.pass, c.tail);
    const std::string key = "0123456789abcdef";
    std::string why;
    auto r = Recording::open(encoded(dir, source, key, c.pass), key, why);
    ASSERT_TRUE(r) << why;
    const size_t total = size_t(c.passes) * c.pass + c.tail;
    std::vector<float> want(2 * (total + kRate / 10), 0.0f);
    for (int k = 0; k < c.passes; ++k)
      for (size_t i = 0; i < source.size(); ++i) want[2 * k * c.pass + i] += source[i];
    const std::vector<float> got = played(std::move(r), c.passes, want.size() / 2);
    EXPECT_LT(relativeError(got, want, 0, total), 0.05);
    double after = 0;
    for (size_t i = 2 * total; i < got.size(); ++i) after = std::max(after, double(std::fabs(got[i])));
    EXPECT_EQ(after, 0.0) << "nothing after the last ring-out";
  }
}

TEST(Recording, StoppingSilencesAtOnceAndPlayingAgainStartsFromTheStart) {
  TempDir dir("recording-stop");
  const std::vector<float> source = toneRecording(kRate / 2, kRate / 10);
  const std::string key = "0123456789abcdef";
  std::string why;
  const Bytes bytes = encoded(dir, source, key, kRate / 2);
  Player player;
  std::vector<float> out(2 * 1000);
  EXPECT_EQ(player.render(out.data(), 1000), Rendered::Silent);
  player.play(Recording::open(bytes, key, why), 100);
  EXPECT_EQ(player.render(out.data(), 1000), Rendered::Sound);
  player.stop();
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(player.render(out.data(), 1000), Rendered::Silent);
  player.play(Recording::open(bytes, key, why), 100);
  ASSERT_EQ(player.render(out.data(), 1000), Rendered::Sound);
  const std::vector<float> first(source.begin(), source.begin() + 2000);
  EXPECT_LT(relativeError(out, first, 0, 1000), 0.05);
}

// ---- the game's own recordings against the synthesizer

#ifdef QUORIX_STAGE_DATA
namespace {

// Power in bands of a third of an octave from 40 Hz to 11 kHz, over windows of 4096 frames of the
// mono sum of [from, to).
std::vector<double> bands(const std::vector<float>& frames, size_t from, size_t to) {
  constexpr size_t kWindow = 4096;
  std::vector<double> edges;
  for (double f = 40; f < 11000; f *= std::pow(2.0, 1.0 / 3)) edges.push_back(f);
  std::vector<double> power(edges.size() - 1, 0.0);
  std::vector<std::complex<double>> x(kWindow);
  for (size_t start = from; start + kWindow <= to; start += kWindow) {
    for (size_t i = 0; i < kWindow; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / kWindow);
      x[i] = hann * (frames[2 * (start + i)] + frames[2 * (start + i) + 1]);
    }
    // In-place radix-2 FFT.
    for (size_t i = 1, j = 0; i < kWindow; ++i) {
      size_t bit = kWindow >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= kWindow; len <<= 1) {
      const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
      for (size_t i = 0; i < kWindow; i += len) {
        std::complex<double> wk = 1;
        for (size_t k = 0; k < len / 2; ++k, wk *= w) {
          const auto u = x[i + k], v = x[i + k + len / 2] * wk;
          x[i + k] = u + v;
          x[i + k + len / 2] = u - v;
        }
      }
    }
    for (size_t k = 1; k < kWindow / 2; ++k) {
      const double f = double(k) * kRate / kWindow;
      for (size_t b = 0; b + 1 < edges.size(); ++b)
        if (f >= edges[b] && f < edges[b + 1]) power[b] += std::norm(x[k]);
    }
  }
  return power;
}

double decibels(double power) { return 10 * std::log10(std::max(power, 1e-20)); }

// Band by band within 1 dB where a band carries the music (within 30 dB of the loudest) and within
// 3 dB where it carries little (30 to 50 dB below, where the coder fills the highest bands with
// noise of the same level), and each second's level within 1 dB wherever the music is not nearly
// silent.
void expectSoundsAlike(const std::vector<float>& got, const std::vector<float>& want, size_t from, size_t to) {
  const std::vector<double> a = bands(got, from, to), b = bands(want, from, to);
  const double loudest = decibels(*std::max_element(b.begin(), b.end()));
  for (size_t i = 0; i < b.size(); ++i) {
    if (decibels(b[i]) < loudest - 50) continue;
    EXPECT_NEAR(decibels(a[i]), decibels(b[i]), decibels(b[i]) < loudest - 30 ? 3.0 : 1.0)
        << "band " << i << " of a third of an octave from 40 Hz";
  }
  for (size_t s = from; s + kRate <= to; s += kRate) {
    double pa = 0, pb = 0;
    for (size_t i = 2 * s; i < 2 * (s + kRate); ++i) {
      pa += double(got[i]) * got[i];
      pb += double(want[i]) * want[i];
    }
    if (decibels(pb / (2 * kRate)) < -50) continue;
    EXPECT_NEAR(decibels(pa), decibels(pb), 1.0) << "the second from frame " << s;
  }
}

platform::MidiSong stagedSong(int track) {
  platform::MidiSong s;
  s.bytes = readFile(std::filesystem::path(QUORIX_STAGE_DATA) / ("music" + std::to_string(track) + ".mid"));
  auto info = platform::readMidiFile(s.bytes);
  EXPECT_TRUE(info);
  if (info) s.info = std::move(*info);
  return s;
}

std::unique_ptr<Recording> stagedRecording(const platform::MidiSong& s, int track) {
  std::string why;
  auto r = Recording::load(
      (std::filesystem::path(QUORIX_STAGE_DATA) / "music" / ("music" + std::to_string(track) + ".ogg")).string(),
      platform::recording::songKey(s.bytes), why);
  EXPECT_TRUE(r) << why;
  return r;
}

bool haveRecordings() {
  return std::filesystem::exists(platform::synth::kDefaultSoundfont) &&
         std::filesystem::exists(std::filesystem::path(QUORIX_STAGE_DATA) / "music" / "music0.ogg");
}

}  // namespace

TEST(GameRecordings, EachTrackSoundsAsTheSynthesizerPlaysIt) {
  if (!haveRecordings()) GTEST_SKIP() << "no soundfont or no recordings in the staged data folder";
  const size_t frames = 12 * kRate;
  for (int t = 0; t < 10; ++t) {
    SCOPED_TRACE("music" + std::to_string(t));
    const platform::MidiSong s = stagedSong(t);
    const std::vector<float> live = platform::synth::renderSong(platform::synth::kDefaultSoundfont, s, 101, int(frames),
                                                                platform::synth::SoundfontUse::CutDown);
    auto r = stagedRecording(s, t);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->passFrames(), uint64_t{s.info.lengthMs} * kRate / 1000);
    expectSoundsAlike(played(std::move(r), 101, frames), live, 0, frames);
  }
}

TEST(GameRecordings, TheLoopSoundsAsTheSynthesizerPlaysIt) {
  if (!haveRecordings()) GTEST_SKIP() << "no soundfont or no recordings in the staged data folder";
  const int t = 5;
  const platform::MidiSong s = stagedSong(t);
  const size_t pass = size_t{s.info.lengthMs} * kRate / 1000;
  const size_t frames = pass + 6 * kRate;
  const std::vector<float> live = platform::synth::renderSong(platform::synth::kDefaultSoundfont, s, 101, int(frames),
                                                              platform::synth::SoundfontUse::CutDown);
  auto r = stagedRecording(s, t);
  ASSERT_TRUE(r);
  expectSoundsAlike(played(std::move(r), 101, frames), live, pass - 6 * kRate, frames);
}
#endif
