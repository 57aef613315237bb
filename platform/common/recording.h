// The game's MIDI tracks as recordings: each track rendered once by the synthesizer at build time
// and kept as Ogg Vorbis beside the tracks (data/music/music0.ogg for data/music0.mid), so that the
// game plays the same music by decoding a few kilobytes at a time instead of synthesizing it.
//
// A recording holds one pass of its song followed by the pass's ring-out; it names the song it was
// made from (a hash of the MIDI file's bytes) and the length of one pass in frames. A recording that
// names other bytes than the song's, or that cannot be decoded, is not used: the song is then
// synthesized.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform::recording {

// The comment fields of a recording: the song's key and the frames of one pass.
inline constexpr const char* kSongField = "QUORIX_SONG";
inline constexpr const char* kPassFramesField = "QUORIX_PASS_FRAMES";

// The key of a song's MIDI bytes, as a recording names it (16 hexadecimal digits).
std::string songKey(std::span<const uint8_t> midi);

// Where the recording of a song lies: "music" beside the song's file, the same name with .ogg.
std::string pathFor(const std::string& songPath);

// What a music source made of one pull of the output: nothing, for the game thread was changing
// the music (its clock then waits); nothing, for nothing sounds; or music.
enum class Rendered { Busy, Silent, Sound };

// One recording, decoded in small pieces from its bytes in memory or from its file, which is read
// a little at a time (the file is not held in memory).
class Recording {
 public:
  // Opens the recording's bytes; null, with the reason in `why`, when they are not an Ogg Vorbis
  // stereo stream at the output rate that names `key` and a pass no longer than itself.
  static std::unique_ptr<Recording> open(std::vector<uint8_t> bytes, const std::string& key, std::string& why);
  // Opens the file at `path`; null when it is missing (why empty) or refused.
  static std::unique_ptr<Recording> load(const std::string& path, const std::string& key, std::string& why);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  uint64_t passFrames() const { return passFrames_; }
  uint64_t frames() const { return frames_; }
  // Goes to frame `frame` of the recording; false when the decoder cannot.
  bool seek(uint64_t frame);
  // Decodes up to `frames` interleaved stereo frames from where it stands; fewer at the end or when
  // the stream is damaged (then 0 from there on).
  int read(float* out, int frames);

 private:
  struct Decoder;
  Recording() = default;
  static std::unique_ptr<Recording> opened(std::unique_ptr<Recording> r, const std::string& key, std::string& why);
  std::vector<uint8_t> bytes_;  // when it is read from memory
  int fd_ = -1;                 // when it is read from its file
  uint64_t size_ = 0;
  uint64_t position_ = 0;  // of the reader
  std::unique_ptr<Decoder> decoder_;
  uint64_t passFrames_ = 0;
  uint64_t frames_ = 0;
  // Decoded and not yet read: interleaved samples, read from aheadAt_ on.
  static constexpr int kAheadFrames = 4096;
  int decode(float* out, int frames);
  std::vector<float> ahead_;
  size_t aheadAt_ = 0;
  friend struct Callbacks;
};

// Plays one recording at a time into the mix: `passes` passes of its song, each starting one pass
// after the last, with the ring-out of every pass sounding over the start of the next, as the
// synthesizer plays them; then the last ring-out, then nothing.
class Player {
 public:
  // On the game thread: stops what plays and starts the recording from its start.
  void play(std::unique_ptr<Recording> recording, int64_t passes);
  void stop();
  bool playing() const;
  // On the audio thread: `frames` frames of music, or nothing written.
  Rendered render(float* out, int frames);

 private:
  struct Now {
    std::unique_ptr<Recording> recording;
    std::vector<float> tail;  // the ring-out after one pass, decoded once
    int64_t passes = 0;
    uint64_t pass = 0;    // the pass that plays
    uint64_t offset = 0;  // frames into it; beyond one pass only in the last
  };
  // On the audio thread, the recording has ended: let go of it (after the lock).
  void finish(std::unique_lock<std::mutex>& lock);
  mutable std::mutex lock_;
  std::unique_ptr<Now> now_;
};

}  // namespace platform::recording
