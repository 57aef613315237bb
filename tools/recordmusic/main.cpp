// recordmusic: renders each of the game's MIDI tracks once through the game's own synthesizer and
// soundfont and writes it as an Ogg Vorbis recording beside the tracks (data/music/musicN.ogg),
// which the game then plays instead of synthesizing the track (platform/common/recording.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/common/midi_synth.h"
#include "platform/common/mixer.h"
#include "platform/common/recording.h"
#include "tools/cli/options.h"
#include "tools/recordmusic/encode.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "Usage: recordmusic DATA_FOLDER [SOUNDFONT]\n"
    "Renders DATA_FOLDER/music0.mid ... music9.mid through the game's synthesizer and the General MIDI\n"
    "soundfont (by default the system's) into DATA_FOLDER/music/music0.ogg ... music9.ogg.\n";

// What follows one pass: the voices' release and the reverb, cut where they fall below hearing.
constexpr int kRingOutFrames = 6 * platform::kOutputRate;
constexpr float kSilence = 1.0f / 16384;

bool readFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// Renders one track and writes its recording; false with a message when it cannot.
bool record(const fs::path& song, const std::string& soundfont, const fs::path& to) {
  platform::MidiSong s;
  if (!readFile(song, s.bytes)) {
    std::fprintf(stderr, "recordmusic: cannot read %s\n", song.c_str());
    return false;
  }
  auto info = platform::readMidiFile(s.bytes);
  if (!info) {
    std::fprintf(stderr, "recordmusic: %s is not a MIDI file the game plays\n", song.c_str());
    return false;
  }
  s.info = std::move(*info);
  const uint64_t passFrames = uint64_t{s.info.lengthMs} * platform::kOutputRate / 1000;
  if (passFrames == 0) {
    std::fprintf(stderr, "recordmusic: %s lasts no time\n", song.c_str());
    return false;
  }
  std::vector<float> frames = platform::synth::renderSong(
      soundfont, s, 1, static_cast<int>(passFrames) + kRingOutFrames, platform::synth::SoundfontUse::CutDown);
  if (frames.empty()) {
    std::fprintf(stderr, "recordmusic: the synthesizer cannot render %s\n", song.c_str());
    return false;
  }
  size_t keep = frames.size() / 2;
  while (keep > passFrames && std::fabs(frames[2 * keep - 1]) < kSilence && std::fabs(frames[2 * keep - 2]) < kSilence)
    --keep;
  frames.resize(2 * keep);
  const fs::path partial = to.string() + ".part";
  if (!recordmusic::encode(frames, platform::recording::songKey(s.bytes), passFrames, partial)) {
    std::fprintf(stderr, "recordmusic: cannot write %s\n", partial.c_str());
    return false;
  }
  std::error_code ec;
  fs::rename(partial, to, ec);
  if (ec) {
    std::fprintf(stderr, "recordmusic: cannot write %s: %s\n", to.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const int answer = cli::answerStandardOption(argv[i], "recordmusic", kUsage);
    if (answer >= 0) return answer;
    args.emplace_back(argv[i]);
  }
  if (args.empty() || args.size() > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const fs::path data = args[0];
  const std::string soundfont = args.size() > 1 ? args[1] : platform::synth::kDefaultSoundfont;
  std::error_code ec;
  if (!fs::is_regular_file(soundfont, ec)) {
    // Without the soundfont there is nothing to record from; the game then synthesizes the
    // tracks itself, from whatever soundfont the player's machine has.
    std::fprintf(stderr, "recordmusic: no General MIDI soundfont at %s: no recordings made\n", soundfont.c_str());
    return 0;
  }
  fs::create_directories(data / "music", ec);
  if (ec) {
    std::fprintf(stderr, "recordmusic: cannot make %s: %s\n", (data / "music").c_str(), ec.message().c_str());
    return 1;
  }
  bool ok = true;
  for (int t = 0; t < 10; ++t) {
    const std::string name = "music" + std::to_string(t);
    ok = record(data / (name + ".mid"), soundfont, data / "music" / (name + ".ogg")) && ok;
  }
  return ok ? 0 : 1;
}
