/*
 * Turns sounds into WAV images and back. The encoder writes one fixed 44-byte header and then
 * interleaved 16-bit samples; the decoder walks the chunks in whatever order they come, checks the
 * format and only then converts samples to floats.
 */
#include "audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace assetgen::audio {

Bytes encodeWav(const Sound& sound) {
  const std::uint32_t channels = std::uint32_t(sound.channels.size());
  // A wrong channel count here is a programming error, hence logic_error; a bad input file gives
  // runtime_error in decodeWav.
  if (channels < 1 || channels > 2) throw std::logic_error("a sound has one or two channels");
  const std::uint32_t frames = std::uint32_t(sound.frames());
  const std::uint32_t dataBytes = frames * channels * 2;
  Bytes b;
  b.reserve(44 + dataBytes);
  putText(b, "RIFF");
  // The RIFF size leaves out its own first 8 bytes, so 44 becomes 36. Two-byte samples keep the
  // data length even, so no pad byte is needed.
  putLe32(b, 36 + dataBytes);
  putText(b, "WAVE");
  putText(b, "fmt ");
  putLe32(b, 16);
  putLe16(b, 1);  // PCM
  putLe16(b, channels);
  putLe32(b, kSampleRate);
  putLe32(b, kSampleRate * channels * 2);
  putLe16(b, channels * 2);
  putLe16(b, 16);
  putText(b, "data");
  putLe32(b, dataBytes);
  for (std::uint32_t i = 0; i < frames; ++i)
    for (const Signal& c : sound.channels) {
      // Clamping comes before the narrowing cast, which would wrap: 1.2 gives 39320 and is held at
      // 32767.
      const long v = std::clamp(std::lround(double(c[i]) * 32767.0), -32767L, 32767L);
      putLe16(b, std::uint16_t(std::int16_t(v)));
    }
  return b;
}

void writeWav(const std::filesystem::path& path, const Sound& sound) { writeFileBytes(path, encodeWav(sound)); }

DecodedWav decodeWav(const Bytes& file, const std::string& name) {
  auto fail = [&](const std::string& why) { return std::runtime_error(name + ": " + why); };
  auto le16 = [&](std::size_t at) { return std::uint32_t(file[at]) | std::uint32_t(file[at + 1]) << 8; };
  auto le32 = [&](std::size_t at) { return le16(at) | le16(at + 2) << 16; };
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) || std::memcmp(file.data() + 8, "WAVE", 4))
    throw fail("not a RIFF/WAVE file");
  std::size_t pos = 12;
  const std::uint8_t* fmt = nullptr;
  const std::uint8_t* data = nullptr;
  std::size_t dataSize = 0;
  // The test for 8 remaining bytes keeps the header reads in bounds and the subtractions below
  // from wrapping under zero.
  while (pos + 8 <= file.size() && !(fmt && data)) {
    const std::size_t size = le32(pos + 4);
    const std::size_t body = pos + 8;
    // Streaming writers leave an unknown length in the data chunk: take what is there.
    const bool isData = !std::memcmp(file.data() + pos, "data", 4);
    if (size > file.size() - body && !isData) throw fail("chunk runs past the end of the file");
    const std::size_t have = std::min(size, file.size() - body);
    if (!std::memcmp(file.data() + pos, "fmt ", 4) && !fmt) {
      if (have < 16) throw fail("format chunk too short");
      fmt = file.data() + body;
    } else if (isData && !data) {
      data = file.data() + body;
      dataSize = have;
    }
    // Chunks start on even offsets: a 5-byte body is followed by one pad byte, so the walk moves
    // on by 6.
    pos = body + have + (have & 1);
  }
  if (!fmt || !data) throw fail("no format or no data chunk");
  const std::size_t fmtAt = std::size_t(fmt - file.data());
  const unsigned tag = le16(fmtAt), channels = le16(fmtAt + 2), bits = le16(fmtAt + 14);
  DecodedWav out;
  out.sampleRate = int(le32(fmtAt + 4));
  // This check must precede the division below, since zero channels or bits would make frameBytes
  // zero.
  if (tag != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || out.sampleRate <= 0)
    throw fail("only 8- or 16-bit PCM in one or two channels is read");
  const std::size_t frameBytes = channels * bits / 8;
  // An incomplete last frame is dropped: 10 bytes of 16-bit stereo give two frames.
  const std::size_t frames = dataSize / frameBytes;
  out.sound.channels.assign(channels, Signal(frames));
  const std::size_t dataAt = std::size_t(data - file.data());
  for (std::size_t i = 0; i < frames; ++i)
    for (unsigned c = 0; c < channels; ++c) {
      const std::size_t at = dataAt + i * frameBytes + c * bits / 8;
      // 8-bit samples are unsigned around 128, so 0 becomes -1.0; 16-bit ones are signed.
      out.sound.channels[c][i] = bits == 8 ? float((int(file[at]) - 128) / 128.0)
                                           : float(std::int16_t(le16(at)) / 32768.0);
    }
  return out;
}

}  // namespace assetgen::audio
