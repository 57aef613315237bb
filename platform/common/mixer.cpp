// The mixer and the sound-buffer half of the sound seam; the backends add the output itself.
#include "platform/common/mixer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "fileio/read_regular.h"
#include "platform/files.h"
#include "platform/journal/backend.h"

namespace platform {

// Converts the game's samples to 16-bit stereo at the output rate and adds the playing buffers to
// the music, chunk by chunk. A written buffer goes through convertToOutput and Mixer::fill, or,
// while the mix is not heard, waits unconverted in Mixer::hold until setHeard(true) converts it.
// The converted samples, play positions and flags are shared with the mixing thread, so they
// change under mutex_. Before a fill, restart or removal the sound-buffer functions call catchUp,
// so that an output running behind first renders the time up to now with the old state.
std::optional<std::vector<uint8_t>> readWholeFile(const char* gameName, size_t maxBytes) {
  if (!gameName) return std::nullopt;
  fileio::ReadResult file = fileio::readRegularFile(hostPath(gameName).c_str(), maxBytes);
  if (!file.ok()) return std::nullopt;
  return std::move(file.bytes);
}

bool outputCanPlay(const WaveFormat& f) {
  if (f.formatTag != 1) return false;
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  // The alignment can then only be 1, 2 or 4, so convertToOutput never divides by zero and
  // sampleAt stays inside its frame: 16-bit stereo needs 2 * 2 = 4.
  if (f.blockAlign != f.channels * (f.bitsPerSample / 8)) return false;
  return f.samplesPerSecond >= 100 && f.samplesPerSecond <= 200000;
}

namespace {

// One channel of one frame as a signed 16-bit value.
int32_t sampleAt(const WaveFormat& f, const uint8_t* frame, int channel) {
  // Unsigned 8-bit samples are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
  // 32512.
  if (f.bitsPerSample == 8) return (static_cast<int32_t>(frame[channel]) - 128) * 256;
  const uint8_t* p = frame + 2 * channel;
  // Put together byte by byte, low byte first, so the address needs no alignment; the cast brings
  // back the sign, bytes 00 80 giving -32768.
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

// The format must have passed outputCanPlay, as createSoundBuffer makes sure; fewer bytes than one
// frame give an empty result.
std::vector<int16_t> convertToOutput(const WaveFormat& f, const uint8_t* samples, size_t byteCount) {
  const size_t inFrames = byteCount / f.blockAlign;
  std::vector<int16_t> out;
  if (inFrames == 0) return out;
  const int right = f.channels == 2 ? 1 : 0;
  auto left = [&](size_t i) { return sampleAt(f, samples + i * f.blockAlign, 0); };
  auto rightOf = [&](size_t i) { return sampleAt(f, samples + i * f.blockAlign, right); };

  const uint64_t rate = f.samplesPerSecond;
  if (rate == kOutputRate) {
    out.resize(inFrames * 2);
    for (size_t i = 0; i < inFrames; ++i) {
      out[2 * i] = static_cast<int16_t>(left(i));
      out[2 * i + 1] = static_cast<int16_t>(rightOf(i));
    }
    return out;
  }
  // Output frame i stands at input position i * rate / 44100; the last output frame falls on or
  // before the last input frame, so interpolation never reads past the samples.
  const size_t outFrames = static_cast<size_t>((inFrames - 1) * uint64_t{kOutputRate} / rate + 1);
  // Three frames at 22050 Hz give 2 * 44100 / 22050 + 1 = 5 output frames, at input positions 0,
  // 0.5, 1, 1.5 and 2.
  out.resize(outFrames * 2);
  for (size_t i = 0; i < outFrames; ++i) {
    // Kept in whole 44100ths of an input frame, so no rounding error builds up: at 22050 Hz, i = 3
    // gives 66150, which is k = 1 and frac = 22050, halfway to frame 2.
    const uint64_t at = i * rate;
    const size_t k = static_cast<size_t>(at / kOutputRate);
    const int64_t frac = static_cast<int64_t>(at % kOutputRate);
    // On the last input frame there is no next one to read; frac is 0 there, so the repeated frame
    // adds nothing.
    const size_t k1 = std::min(k + 1, inFrames - 1);
    auto lerp = [&](int32_t a, int32_t b) {
      // The product needs 64 bits: a step of 65535 times 44099 passes the 32-bit range. The result
      // lies between a and b, so it fits 16 bits.
      return static_cast<int16_t>(a + (static_cast<int64_t>(b - a) * frac) / kOutputRate);
    };
    out[2 * i] = lerp(left(k), left(k1));
    out[2 * i + 1] = lerp(rightOf(k), rightOf(k1));
  }
  return out;
}

// ---- the mixer

Mixer& mixer() {
  static Mixer instance;
  return instance;
}

// Only the pointer is kept; the buffer must be removed before it is deleted, as releaseSoundBuffer
// does.
void Mixer::add(SoundBuffer* buffer) {
  std::lock_guard lock(mutex_);
  buffers_.push_back(buffer);
}

void Mixer::remove(SoundBuffer* buffer) {
  std::lock_guard lock(mutex_);
  std::erase(buffers_, buffer);
}

void Mixer::restart(SoundBuffer* buffer, bool loop) {
  {
    std::lock_guard lock(mutex_);
    buffer->position = 0;
    buffer->looping = loop;
    buffer->playing = true;
  }
  // Called once the lock is released, so the callback may itself use the mixer; mutex_ is not
  // recursive.
  if (started_) started_();
}

bool Mixer::playing() {
  std::lock_guard lock(mutex_);
  for (const SoundBuffer* b : buffers_)
    if (b->playing) return true;
  return false;
}

void Mixer::fill(SoundBuffer* buffer, std::vector<int16_t>&& samples) {
  std::lock_guard lock(mutex_);
  buffer->samples = std::move(samples);
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<uint8_t>().swap(buffer->held);
  buffer->position = 0;
  buffer->playing = false;
}

// With samples empty, frames() is 0, so a held buffer that is started anyway is stopped by the
// next mix without a sound.
void Mixer::hold(SoundBuffer* buffer, std::vector<uint8_t>&& samples) {
  std::lock_guard lock(mutex_);
  buffer->samples.clear();
  buffer->held = std::move(samples);
  buffer->position = 0;
  buffer->playing = false;
}

void Mixer::setHeard(bool heard) {
  if (heard == heard_) return;
  heard_ = heard;
  if (!heard) return;
  // The pointers are gathered under the lock but converted outside it, so a long conversion does
  // not hold up the mix. No buffer may be released while this runs.
  std::vector<SoundBuffer*> held;
  {
    std::lock_guard lock(mutex_);
    for (SoundBuffer* b : buffers_)
      if (!b->held.empty()) held.push_back(b);
  }
  for (SoundBuffer* b : held) {
    std::vector<int16_t> converted;
    try {
      converted = convertToOutput(b->format, b->held.data(), b->held.size());
    } catch (const std::bad_alloc&) {
      // it stays silent, as a write that ran out of memory leaves it
    }
    std::vector<uint8_t>().swap(b->held);
    // fill also rewinds and stops the buffer, so an effect started while it was held does not
    // suddenly sound now; it has to be played again.
    if (!converted.empty()) fill(b, std::move(converted));
  }
}

// Cut into pieces that fit mixChunk's fixed arrays: 2500 frames are mixed as 1024, 1024 and 452.
void Mixer::mix(int16_t* out, int frames) {
  constexpr int kChunk = 1024;
  while (frames > 0) {
    const int n = std::min(frames, kChunk);
    mixChunk(out, n);
    out += n * kOutputChannels;
    frames -= n;
  }
}

void Mixer::mixChunk(int16_t* out, int frames) {
  constexpr int kChunk = 1024;
  // Sums are 32 bits wide and limited only at the end, so loud effects can overlap without
  // wrapping around. frames must not exceed kChunk.
  int32_t acc[kChunk * kOutputChannels];
  const int count = frames * kOutputChannels;

  float music[kChunk * kOutputChannels];
  // Loaded once, so the pointer tested is the one called even if the game thread changes the
  // source in between.
  const MusicSource source = musicSource_.load();
  if (source && source(music, frames)) {
    for (int i = 0; i < count; ++i) {
      // Far outside the 16-bit range is as clipped as just outside it; keep the cast defined.
      const float v = std::clamp(music[i] * 32768.0f, -1048576.0f, 1048576.0f);
      acc[i] = static_cast<int32_t>(std::lrint(v));
    }
  } else {
    std::fill(acc, acc + count, 0);
  }

  {
    std::lock_guard lock(mutex_);
    for (SoundBuffer* b : buffers_) {
      if (!b->playing) continue;
      const size_t length = b->frames();
      int done = 0;
      // A short loop may wrap several times in one chunk: 300 frames looping through 1024 are
      // taken as 300, 300, 300 and 124.
      while (done < frames && b->playing) {
        if (b->position >= length) {
          // An empty looping buffer has to stop here: it would take 0 frames each time round and
          // the loop would not end.
          if (b->looping && length > 0) {
            b->position = 0;
          } else {
            b->playing = false;
            break;
          }
        }
        const size_t take = std::min<size_t>(frames - done, length - b->position);
        const int16_t* src = b->samples.data() + b->position * kOutputChannels;
        int32_t* dst = acc + done * kOutputChannels;
        for (size_t i = 0; i < take * kOutputChannels; ++i) dst[i] += src[i];
        b->position += take;
        done += static_cast<int>(take);
      }
      // Cleared as soon as the last frame is mixed, so playing() need not wait for another chunk
      // to learn of the end.
      if (b->position >= length && !b->looping) b->playing = false;
    }
  }

  limiter_.run(acc, frames, out);
}

// ---- the sound-buffer half of the sound seam

SoundBuffer* createSoundBuffer(const WaveFormat& format, uint32_t byteCount) {
  // A buffer too small for one frame is refused too. The caller owns the result and gives it back
  // through releaseSoundBuffer.
  if (!outputCanPlay(format) || byteCount < format.blockAlign) return nullptr;
  auto* buffer = new (std::nothrow) SoundBuffer;
  if (!buffer) return nullptr;
  buffer->format = format;
  buffer->byteCount = byteCount;
  mixer().add(buffer);
  return buffer;
}

bool writeSoundBuffer(SoundBuffer* buffer, const uint8_t* samples, uint32_t byteCount) {
  if (!buffer || !samples || byteCount == 0 || byteCount > buffer->byteCount) return false;
  // Less than a frame converts to nothing, which is refused whether or not it is converted.
  if (byteCount < buffer->format.blockAlign) return false;
  if (!mixer().heard()) {
    std::vector<uint8_t> held;
    try {
      held.assign(samples, samples + byteCount);
    } catch (const std::bad_alloc&) {
      // The buffer is touched only after the copy or conversion has succeeded, so a failed write
      // leaves its earlier sound in place.
      return false;
    }
    mixer().hold(buffer, std::move(held));
    return true;
  }
  std::vector<int16_t> converted;
  try {
    converted = convertToOutput(buffer->format, samples, byteCount);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (converted.empty()) return false;
  mixer().catchUp();
  mixer().fill(buffer, std::move(converted));
  return true;
}

void playSoundBuffer(SoundBuffer* buffer, bool loop) {
  if (!buffer) return;
  mixer().catchUp();
  mixer().restart(buffer, loop);
}

void releaseSoundBuffer(SoundBuffer* buffer) {
  if (!buffer) return;
  mixer().catchUp();
  // remove waits for the lock, so a mix in progress has finished with the buffer before it is
  // deleted.
  mixer().remove(buffer);
  delete buffer;
}

}  // namespace platform
