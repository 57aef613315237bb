// The mixer behind the sound output, shared by both backends: the effect buffers with their play
// positions, the music source, and the mix each backend pulls from its output (the SDL audio
// callback on the audio thread, or the headless writer on the game thread). The game thread only
// flips a buffer's position and flag under a short lock; the mix never waits for the game thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/common/limiter.h"
#include "platform/sound.h"

namespace platform {

inline constexpr int kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;

struct SoundBuffer {
  WaveFormat format;
  uint32_t byteCount = 0;        // what the file's samples may fill
  std::vector<int16_t> samples;  // interleaved stereo at the output rate, once filled
  std::vector<uint8_t> held;     // the samples as written, while no output is to play them
  size_t position = 0;           // next frame to play
  bool playing = false;
  bool looping = false;
  size_t frames() const { return samples.size() / kOutputChannels; }
};

// The largest sound file the game takes: over six minutes of CD-quality stereo, far more than an
// effect; and the largest MIDI file, many times the longest song.
inline constexpr size_t kMaxSoundFileBytes = 64u << 20;
inline constexpr size_t kMaxMidiFileBytes = 4u << 20;

// The whole of a sound or music file named as the game names it ("data\\BoxHit.wav"); nothing
// when it is not a regular file that can be read (a FIFO is never waited for), holds more than
// maxBytes, or cannot be held in memory.
std::optional<std::vector<uint8_t>> readWholeFile(const char* gameName, size_t maxBytes);

// Whether the output plays samples of this format: integer PCM, 8 bits (unsigned) or 16 bits
// (signed), one or two channels, a block alignment that matches, 100 to 200,000 Hz.
bool outputCanPlay(const WaveFormat& format);
// Converts whole frames of samples in a playable format to interleaved stereo 16-bit at the
// output rate: mono is doubled, 8 bits widened, other rates resampled linearly. A trailing
// partial frame is dropped. Throws std::bad_alloc when memory runs out.
std::vector<int16_t> convertToOutput(const WaveFormat& format, const uint8_t* samples, size_t byteCount);

class Mixer {
 public:
  // Renders `frames` interleaved stereo frames of music in [-1, 1]; false when it has none to give
  // this time (the mix then carries the effects alone).
  using MusicSource = bool (*)(float* interleaved, int frames);
  // Lets an output that runs behind the game (the headless writer) catch up before a change.
  using CatchUp = void (*)();
  // Tells an output that an effect has started (one that is not always open opens again).
  using Started = void (*)();

  void setMusicSource(MusicSource source) { musicSource_.store(source); }
  void setCatchUp(CatchUp catchUp) { catchUp_ = catchUp; }
  void catchUp() const {
    if (catchUp_) catchUp_();
  }
  void setStarted(Started started) { started_ = started; }

  void add(SoundBuffer* buffer);
  void remove(SoundBuffer* buffer);
  // Stops the buffer and starts it again from its first frame.
  void restart(SoundBuffer* buffer, bool loop);
  // Whether any effect is sounding.
  bool playing();
  // Publishes converted samples; the buffer is silent until then.
  void fill(SoundBuffer* buffer, std::vector<int16_t>&& samples);
  // Keeps samples as written, unconverted: the buffer is silent until the mix is heard again.
  void hold(SoundBuffer* buffer, std::vector<uint8_t>&& samples);

  // Whether an output may play the mix (true unless told otherwise). While it is not (a replay
  // without sound), written samples are held as they are and converted only once it is again.
  bool heard() const { return heard_; }
  void setHeard(bool heard);

  // Mixes `frames` stereo frames: music plus every sounding effect, limited to -1 dBFS.
  void mix(int16_t* out, int frames);

 private:
  void mixChunk(int16_t* out, int frames);

  std::mutex mutex_;  // guards buffers_ and every buffer's position and flags
  std::vector<SoundBuffer*> buffers_;
  std::atomic<MusicSource> musicSource_{nullptr};  // set by the game thread while the mix runs
  CatchUp catchUp_ = nullptr;
  Started started_ = nullptr;  // the game thread's
  bool heard_ = true;          // the game thread's
  Limiter limiter_;            // only the mixing thread uses it
};

// The one mixer of the program.
Mixer& mixer();

}  // namespace platform
