// Ogg Vorbis encoding of a recording through libvorbisenc.
#include "tools/recordmusic/encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <fstream>

#include "platform/common/mixer.h"
#include "platform/common/recording.h"

namespace recordmusic {

namespace {

// Vorbis quality 0.5 (about 160 kbit/s): the synthesizer's band reaches 11 kHz, well inside it,
// and every band of it keeps its level within a decibel.
constexpr float kQuality = 0.5f;

}  // namespace

// Writes the frames as Ogg Vorbis with the song's fields.
bool encode(const std::vector<float>& frames, const std::string& key, uint64_t passFrames,
            const std::filesystem::path& path) {
  // Opened before any Vorbis state exists, so this failure has nothing to release.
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
  // The tags must be in place before vorbis_analysis_headerout, which packs them into the second
  // header packet.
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
  // A Vorbis stream begins with these three packets in this order. The flush below forces them
  // out, so that the audio starts on a page of its own.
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
  // Runs until the last page is written, not until the input is used up. For 10000 frames n is
  // 4096, 4096, 1808 and then 0, and that 0 tells the encoder the stream has ended.
  while (!ended) {
    const size_t n = std::min<size_t>(4096, total - at);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      // The encoder wants one array for each channel, so the interleaved samples are split here.
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        buffer[0][i] = frames[2 * (at + i)];
        buffer[1][i] = frames[2 * (at + i) + 1];
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      at += n;
    }
    // The encoder holds samples back until it has enough for a block, so one chunk may yield no
    // block or several.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (!ended && ogg_stream_pageout(&stream, &page) != 0) {
          writePage();
          // The page flagged as end of stream stops all the loops.
          ended = ogg_page_eos(&page) != 0;
        }
      }
    }
  }
  // The info goes last because the encoder state still refers to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  out.close();
  // Closing flushes what is buffered, so checking afterwards also catches a write that fails only
  // then; earlier failures stay set in the stream.
  return !out.fail();
}

}  // namespace recordmusic
