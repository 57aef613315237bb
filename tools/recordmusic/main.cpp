// recordmusic: renders each of the game's MIDI tracks once through the game's own synthesizer and
// soundfont and writes it as an Ogg Vorbis recording beside the tracks (data/music/musicN.ogg),
// which the game then plays instead of synthesizing the track (platform/common/recording.h).
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/common/midi_synth.h"
#include "platform/common/mixer.h"
#include "platform/common/recording.h"
#include "tools/cli/options.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "Usage: recordmusic DATA_FOLDER [SOUNDFONT]\n"
    "Renders DATA_FOLDER/music0.mid ... music9.mid through the game's synthesizer and the General MIDI\n"
    "soundfont (by default the system's) into DATA_FOLDER/music/music0.ogg ... music9.ogg.\n";

// What follows one pass: the voices' release and the reverb, cut where they fall below hearing.
constexpr int kRingOutFrames = 6 * platform::kOutputRate;
constexpr float kSilence = 1.0f / 16384;
// Vorbis quality 0.4 (about 128 kbit/s): the synthesizer's band reaches 11 kHz, well inside it.
constexpr float kQuality = 0.4f;

bool readFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// Writes the frames as Ogg Vorbis with the song's fields.
bool encode(const std::vector<float>& frames, const std::string& key, uint64_t passFrames, const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, platform::kOutputChannels, platform::kOutputRate, kQuality) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, platform::recording::kSongField, key.c_str());
  vorbis_comment_add_tag(&comment, platform::recording::kPassFramesField, std::to_string(passFrames).c_str());
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x51524d55);  // any serial number: the file holds one stream
  ogg_packet header, commentPacket, codebook;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codebook);
  ogg_page page;
  auto writePage = [&] {
    out.write(reinterpret_cast<const char*>(page.header), page.header_len);
    out.write(reinterpret_cast<const char*>(page.body), page.body_len);
  };
  while (ogg_stream_flush(&stream, &page) != 0) writePage();

  const size_t total = frames.size() / 2;
  size_t at = 0;
  bool ended = false;
  while (!ended) {
    const size_t n = std::min<size_t>(4096, total - at);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        buffer[0][i] = frames[2 * (at + i)];
        buffer[1][i] = frames[2 * (at + i) + 1];
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      at += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (!ended && ogg_stream_pageout(&stream, &page) != 0) {
          writePage();
          ended = ogg_page_eos(&page) != 0;
        }
      }
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  out.close();
  return !out.fail();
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
  if (!encode(frames, platform::recording::songKey(s.bytes), passFrames, partial)) {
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
