// Recordings of the game's tracks: reading them from memory through libvorbisfile, and playing
// them pass after pass into the mix.
#include "platform/common/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/common/mixer.h"

namespace platform::recording {

// The digits are lower case and padded to 16, because opened() compares the key as text with the
// one stored in the recording. With no bytes the starting value itself comes back,
// "cbf29ce484222325".
std::string songKey(std::span<const uint8_t> midi) {
  uint64_t hash = 0xcbf29ce484222325ull;  // 64-bit FNV-1a
  for (uint8_t b : midi) hash = (hash ^ b) * 0x100000001b3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// A bare "a.mid" has an empty parent path and gives the relative "music/a.ogg".
std::string pathFor(const std::string& songPath) {
  const std::filesystem::path song(songPath);
  return (song.parent_path() / "music" / song.filename().replace_extension(".ogg")).string();
}

// ---- reading

struct Recording::Decoder {
  OggVorbis_File file{};
  bool open = false;
  // The flag is set only after a successful open, as libvorbisfile has already released its state
  // when an open fails.
  ~Decoder() {
    if (open) ov_clear(&file);
  }
};

// libvorbisfile reads the bytes, in memory or in the file, through these.
struct Callbacks {
  static size_t read(void* to, size_t size, size_t count, void* source) {
    auto* r = static_cast<Recording*>(source);
    if (size == 0) return 0;
    // Only whole items are handed out: with 10 bytes left, size 4 and count 5, n is 2. The
    // subtraction cannot wrap, because position_ never passes size_.
    const size_t n = std::min<uint64_t>(count, (r->size_ - r->position_) / size);
    size_t got = 0;
    if (r->fd_ < 0) {
      std::memcpy(to, r->bytes_.data() + r->position_, n * size);
      got = n * size;
    } else {
      while (got < n * size) {
        // pread leaves the descriptor's own offset alone, so position_ is the one reading position
        // for both sources.
        const ssize_t now = ::pread(r->fd_, static_cast<uint8_t*>(to) + got, n * size - got,
                                    static_cast<off_t>(r->position_ + got));
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) break;
        got += static_cast<size_t>(now);
      }
    }
    r->position_ += got;
    return got / size;
  }
  static int seek(void* source, ogg_int64_t offset, int origin) {
    auto* r = static_cast<Recording*>(source);
    const int64_t base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<int64_t>(r->position_)
                         : origin == SEEK_END ? static_cast<int64_t>(r->size_)
                                              : -1;
    // Landing exactly on size_ is allowed: libvorbisfile seeks to the end to learn the length. An
    // unknown origin arrives here as base -1 and is refused.
    if (base < 0 || offset < -base || base + offset > static_cast<int64_t>(r->size_)) return -1;
    r->position_ = static_cast<uint64_t>(base + offset);
    return 0;
  }
  static long tell(void* source) { return static_cast<long>(static_cast<Recording*>(source)->position_); }
};

Recording::~Recording() {
  // The decoder goes first, while the bytes or descriptor it reads through this object still
  // exist.
  decoder_.reset();
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<Recording> Recording::open(std::vector<uint8_t> bytes, const std::string& key, std::string& why) {
  std::unique_ptr<Recording> r(new Recording);
  // fd_ stays -1, which makes Callbacks::read copy from bytes_.
  r->bytes_ = std::move(bytes);
  r->size_ = r->bytes_.size();
  return opened(std::move(r), key, why);
}

// Shared by open() and load(). It owns r throughout, so each refusal also frees the decoder and
// closes the file, if there is one.
std::unique_ptr<Recording> Recording::opened(std::unique_ptr<Recording> r, const std::string& key, std::string& why) {
  r->decoder_ = std::make_unique<Decoder>();
  // There is no close callback, since the source belongs to the Recording and not to
  // libvorbisfile.
  const ov_callbacks callbacks{Callbacks::read, Callbacks::seek, nullptr, Callbacks::tell};
  // libvorbisfile keeps this pointer for later reads. It stays valid when r is moved, because only
  // the unique_ptr moves, not the Recording.
  if (ov_open_callbacks(r.get(), &r->decoder_->file, nullptr, 0, callbacks) != 0) {
    why = "not an Ogg Vorbis stream";
    return nullptr;
  }
  r->decoder_->open = true;
  OggVorbis_File& f = r->decoder_->file;
  const vorbis_info* info = ov_info(&f, -1);
  if (!info || info->channels != kOutputChannels || info->rate != kOutputRate || ov_streams(&f) != 1) {
    why = "not one stereo stream at 44100 Hz";
    return nullptr;
  }
  const ogg_int64_t total = ov_pcm_total(&f, -1);
  if (total <= 0) {
    why = "no length";
    return nullptr;
  }
  r->frames_ = static_cast<uint64_t>(total);
  std::string song, pass;
  if (const vorbis_comment* c = ov_comment(&f, -1)) {
    if (const char* v = vorbis_comment_query(const_cast<vorbis_comment*>(c), kSongField, 0)) song = v;
    if (const char* v = vorbis_comment_query(const_cast<vorbis_comment*>(c), kPassFramesField, 0)) pass = v;
  }
  if (song != key) {
    why = song.empty() ? "it names no song" : "it was made from another song";
    return nullptr;
  }
  char* end = nullptr;
  const unsigned long long passFrames = std::strtoull(pass.c_str(), &end, 10);
  // Trailing characters are refused through *end. A zero pass would leave render() changing passes
  // without making any frames, and a pass beyond frames_ would make the ring-out length in play()
  // wrap.
  if (pass.empty() || *end != '\0' || passFrames == 0 || passFrames > r->frames_) {
    why = "its pass length is missing or beyond its end";
    return nullptr;
  }
  r->passFrames_ = passFrames;
  return r;
}

std::unique_ptr<Recording> Recording::load(const std::string& path, const std::string& key, std::string& why) {
  why.clear();
  // Never waits on a FIFO or a device: only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) why = "cannot be read";
    return nullptr;
  }
  std::unique_ptr<Recording> r(new Recording);
  // From here r owns the descriptor, so the early returns below close it.
  r->fd_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
    return nullptr;
  }
  r->size_ = static_cast<uint64_t>(st.st_size);
  // The audio thread reads it as it plays; have it read from the disk ahead of that.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
  return opened(std::move(r), key, why);
}

bool Recording::seek(uint64_t frame) {
  // Samples decoded ahead belong to the old place; left in, they would be the next ones read.
  ahead_.clear();
  aheadAt_ = 0;
  return ov_pcm_seek(&decoder_->file, static_cast<ogg_int64_t>(frame)) == 0;
}

// Decodes many packets at a time, kAheadFrames or up to the end, so the decoder's tables are
// fetched once for several of the output's buffers rather than once for each.
int Recording::read(float* out, int frames) {
  int made = 0;
  while (made < frames) {
    if (aheadAt_ == ahead_.size()) {
      // Make room for a full batch, then trim to what was decoded. An empty buffer afterwards
      // means that the end, or an error, was reached.
      ahead_.resize(2 * static_cast<size_t>(kAheadFrames));
      ahead_.resize(2 * static_cast<size_t>(decode(ahead_.data(), kAheadFrames)));
      aheadAt_ = 0;
      if (ahead_.empty()) break;
    }
    // Counted in samples, two to a frame. With 300 frames buffered and 1000 wanted, this takes 600
    // samples, then 1400 from the next batch.
    const size_t n = std::min(ahead_.size() - aheadAt_, 2 * static_cast<size_t>(frames - made));
    std::copy_n(ahead_.data() + aheadAt_, n, out + 2 * made);
    aheadAt_ += n;
    made += static_cast<int>(n / 2);
  }
  return made;
}

int Recording::decode(float* out, int frames) {
  int made = 0;
  while (made < frames) {
    float** pcm = nullptr;
    int section = 0;
    // One call may give fewer frames than asked for, hence the loop. The samples come as one array
    // per channel, in memory the decoder owns, and are interleaved here before the next call.
    const long n = ov_read_float(&decoder_->file, &pcm, frames - made, &section);
    if (n == OV_HOLE) continue;  // a gap in the stream: go on after it
    if (n <= 0) break;
    for (long i = 0; i < n; ++i) {
      out[2 * (made + i)] = pcm[0][i];
      out[2 * (made + i) + 1] = pcm[1][i];
    }
    made += static_cast<int>(n);
  }
  return made;
}

// ---- playing

void Player::play(std::unique_ptr<Recording> recording, int64_t passes) {
  // Everything slow, the seeking and the decoding of the ring-out, happens before the lock is
  // taken, so render() is not turned away meanwhile.
  auto now = std::make_unique<Now>();
  const uint64_t pass = recording->passFrames();
  // Only a pass with another after it needs a separate ring-out; the last pass reads its own
  // straight from the recording. If the seek fails, the tail stays empty.
  if (passes > 1 && recording->frames() > pass && recording->seek(pass)) {
    now->tail.resize(2 * (recording->frames() - pass));
    now->tail.resize(2 *
                     static_cast<size_t>(recording->read(now->tail.data(), static_cast<int>(now->tail.size() / 2))));
  }
  if (!recording->seek(0)) return stop();
  now->recording = std::move(recording);
  now->passes = std::max<int64_t>(passes, 1);
  // Declared outside the locked block so that the old recording is destroyed after the lock is
  // released.
  std::unique_ptr<Now> old;
  {
    std::lock_guard lock(lock_);
    old = std::exchange(now_, std::move(now));
  }
}

void Player::stop() {
  // Declared before the lock and therefore destroyed after it: the recording is freed with the
  // lock already released.
  std::unique_ptr<Now> old;
  std::lock_guard lock(lock_);
  old = std::move(now_);
}

bool Player::playing() const {
  std::lock_guard lock(lock_);
  return now_ != nullptr;
}

// Unlocks before `done` is destroyed at the closing brace. The caller's reference into now_ is
// dead afterwards, so render() must return at once.
void Player::finish(std::unique_lock<std::mutex>& lock) {
  const std::unique_ptr<Now> done = std::move(now_);
  lock.unlock();
}

Rendered Player::render(float* out, int frames) {
  // The audio thread never waits here. Busy and Silent both leave `out` untouched.
  std::unique_lock lock(lock_, std::try_to_lock);
  if (!lock.owns_lock()) return Rendered::Busy;
  if (!now_) return Rendered::Silent;
  Now& n = *now_;
  const uint64_t passFrames = n.recording->passFrames();
  int made = 0;
  while (made < frames) {
    const bool lastPass = n.pass + 1 >= static_cast<uint64_t>(n.passes);
    // This pass's own frames up to its end (the recording's end in the last pass).
    const uint64_t until = lastPass ? n.recording->frames() : passFrames;
    // Stops at the pass boundary. With a pass of 1000 frames, offset 900 and 256 frames asked for,
    // this round makes 100 and the next makes 156 from the following pass.
    const int want = static_cast<int>(std::min<uint64_t>(frames - made, until - n.offset));
    const int got = want > 0 ? n.recording->read(out + 2 * made, want) : 0;
    // Silence fills any shortfall first, because the ring-outs below are added to what `out`
    // holds.
    std::fill(out + 2 * (made + got), out + 2 * (made + want), 0.0f);
    // The ring-outs of the earlier passes still sounding.
    const size_t tailFrames = n.tail.size() / 2;
    for (int i = 0; i < want; ++i) {
      for (uint64_t back = 1; back <= n.pass; ++back) {
        // How far the pass `back` passes ago is into its ring-out. With 1000-frame passes, pass 2
        // and offset 100, that is 100 for the previous pass and 1100 for the one before. It grows
        // with `back`, so the first one past the tail ends the search.
        const uint64_t at = n.offset + static_cast<uint64_t>(i) + (back - 1) * passFrames;
        if (at >= tailFrames) break;
        out[2 * (made + i)] += n.tail[2 * at];
        out[2 * (made + i) + 1] += n.tail[2 * at + 1];
      }
    }
    made += want;
    n.offset += static_cast<uint64_t>(want);
    if (got < want || (lastPass && n.offset >= until)) {  // rung out, or the stream is damaged
      std::fill(out + 2 * made, out + 2 * frames, 0.0f);
      finish(lock);
      return Rendered::Sound;
    }
    if (!lastPass && n.offset >= passFrames) {
      ++n.pass;
      n.offset = 0;
      // The next pass starts within the same buffer, so there is no gap between passes.
      if (!n.recording->seek(0)) {
        std::fill(out + 2 * made, out + 2 * frames, 0.0f);
        finish(lock);
        return Rendered::Sound;
      }
    }
  }
  return Rendered::Sound;
}

}  // namespace platform::recording
