// The WAV chunk walk, the format read and the mixer's conversion of what the output can play.
#include <cstddef>
#include <cstdint>

#include "audio/wave.h"
#include "platform/common/mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto chunks = parseWave({data, size});
  if (!chunks) return 0;
  const platform::WaveFormat format = readWaveFormat(chunks->format);
  if (!platform::outputCanPlay(format)) return 0;
  // A low rate stretches a few samples over many output frames; keep each run short.
  if (chunks->samples.size() / format.blockAlign * platform::kOutputRate / format.samplesPerSecond > (1u << 20))
    return 0;
  const auto out = platform::convertToOutput(format, chunks->samples.data(), chunks->samples.size());
  if (out.size() % 2 != 0) __builtin_trap();
  return 0;
}
