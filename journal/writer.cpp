// The journal writer: the caller's thread only copies bytes into a buffer and hands whole blocks
// over; a thread of its own compresses them and writes them out. Where there are no threads (the
// browser build), the caller's thread compresses each block as it hands it over.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "journal/format.h"
#include "journal/format_internal.h"

namespace journal {

using namespace detail;

namespace {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kOwnThread = false;
#else
constexpr bool kOwnThread = true;
#endif
}  // namespace

Writer::Writer() : Writer(Options{}) {}
Writer::Writer(const Options& options) : options_(options) {}
// A joinable std::thread that is destroyed ends the program, so destruction goes through close(),
// which does nothing when no journal is open.
Writer::~Writer() { close(); }

bool Writer::open(const std::string& path, std::string& error) {
  bool existed = false;
  return open(path, error, existed);
}

namespace {

// A compressor set up for journals; null when it cannot be.
ZSTD_CCtx* newCompressor(int level) {
  auto* cctx = ZSTD_createCCtx();
  if (cctx == nullptr || ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, kWindowLog)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_hashLog, kSearchLog)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_chainLog, kSearchLog))) {
    ZSTD_freeCCtx(cctx);
    return nullptr;
  }
  return cctx;
}

}  // namespace

bool Writer::open(const std::string& path, std::string& error, bool& existed) {
  existed = false;
  if (fd_ >= 0) {
    error = "a journal is already open";
    return false;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    existed = errno == EEXIST;
    error = path + ": " + std::strerror(errno);
    return false;
  }
  auto* cctx = newCompressor(options_.compressionLevel);
  if (cctx == nullptr) {
    ::close(fd);
    ::unlink(path.c_str());
    error = path + ": cannot start the compressor";
    return false;
  }
  std::string header = encodeHeader();
  fd_ = fd;
  path_ = path;
  if (!writeAll(reinterpret_cast<const uint8_t*>(header.data()), header.size())) {
    error = path + ": " + std::strerror(errno);
    ZSTD_freeCCtx(cctx);
    ::close(fd);
    ::unlink(path.c_str());
    fd_ = -1;
    return false;
  }
  cctx_ = cctx;
  startRecording(header);
  if (kOwnThread) startThread();
  return true;
}

// The counts and the caller's block start afresh after the header.
void Writer::startRecording(const std::string& header) {
  headerCrc_ = get32(reinterpret_cast<const uint8_t*>(header.data()) + header.size() - 4);
  recordIndex_ = blocks_ = 0;
  rawTotal_ = 0;
  eventsCrc_ = 0;
  fileBytes_ = header.size();
  failed_ = false;
  pending_.clear();
  pending_.reserve(options_.blockBytes + options_.blockBytes / 4);
  lastFrame_ = 0;
  framesInBlock_ = 0;
  keptPending_ = false;
  blockStart_ = std::chrono::steady_clock::now();
}

// The game's signals stay with the game's own thread.
void Writer::startThread() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Takes no lock: pending_ belongs to the caller's thread until handOff swaps it away. Without an
// open journal the bytes are dropped.
void Writer::append(const void* data, size_t size) {
  if (fd_ < 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  pending_.insert(pending_.end(), p, p + size);
}

void Writer::endFrame(uint32_t frame) {
  if (fd_ < 0) return;
  lastFrame_ = frame;
  // A pending keep mark forces a hand-over at this frame, however small the block. With
  // blockFrames 3, the third call since the last hand-over sends the block even if little was
  // appended.
  if (keptPending_ || pending_.size() >= options_.blockBytes || ++framesInBlock_ >= options_.blockFrames ||
      std::chrono::steady_clock::now() - blockStart_ >= options_.blockTime)
    handOff(false);
}

// Only sets a flag; the keep record follows the block handed over by the next endFrame or close. A
// mark set before open is lost, as open clears it.
void Writer::markKept() { keptPending_ = true; }

void Writer::handOff(bool finish) {
  Item item;
  item.data.swap(pending_);
  item.lastFrame = lastFrame_;
  item.kept = keptPending_;
  item.finish = finish;
  keptPending_ = false;
  blockStart_ = std::chrono::steady_clock::now();
  framesInBlock_ = 0;
  if (!kOwnThread) {
    std::vector<uint8_t> out;
    store(item, out);
    item.data.clear();
    pending_.swap(item.data);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(item));
    if (!spare_.empty()) {
      pending_.swap(spare_.back());
      spare_.pop_back();
    }
  }
  wake_.notify_one();
}

void Writer::close() {
  if (fd_ < 0) return;
  handOff(true);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  fd_ = -1;
  ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(cctx_));
  cctx_ = nullptr;
  queue_.clear();
  spare_.clear();
  pending_ = {};
}

bool Writer::failed() const { return failed_; }

void Writer::fail(const std::string& what) {
  // The exchange lets only the first failure print; later ones find the flag set. From then on
  // writeRecord writes nothing more to this journal.
  if (failed_.exchange(true)) return;
  std::fprintf(stderr, "Quorix: recording off: %s: %s\n", path_.c_str(), what.c_str());
}

bool Writer::writeAll(const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t done = ::write(fd_, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // A write that returns 0 sets no error, so errno gets one here for the callers that turn it
      // into a message.
      if (done == 0) errno = ENOSPC;
      return false;
    }
    p += done;
    n -= size_t(done);
  }
  return true;
}

void Writer::writeRecord(uint32_t kind, uint32_t lastFrame, uint32_t raw, uint32_t dataCrc, const uint8_t* stored,
                         size_t storedSize) {
  if (failed_) return;
  // Checked before anything is written, so the limit leaves no partial record. With a limit of
  // 1000 and 900 bytes in the file, a record of 100 still fits and one of 101 turns recording off.
  if (fileBytes_ + kRecordHeader + storedSize > options_.maxFileBytes) {
    fail("the journal has reached its size limit");
    return;
  }
  std::vector<uint8_t> record(kRecordHeader + storedSize);
  put32(record.data(), kind);
  put32(record.data() + 4, lastFrame);
  put32(record.data() + 8, uint32_t(storedSize));
  put32(record.data() + 12, raw);
  put32(record.data() + 16, dataCrc);
  // Computed last, once the five fields before it are in place, since recordCrc is given the
  // record's own bytes.
  put32(record.data() + 20, recordCrc(headerCrc_, recordIndex_, record.data()));
  if (storedSize) std::memcpy(record.data() + kRecordHeader, stored, storedSize);
  if (!writeAll(record.data(), record.size())) {
    fail(std::strerror(errno));
    return;
  }
  // Index and file size advance only after a full write, as the next record's checksum and limit
  // test build on them.
  ++recordIndex_;
  fileBytes_ += record.size();
}

// A journal stops where a reader would stop taking it, so what is written always reads back.
bool Writer::withinReadLimits(size_t raw, size_t stored) {
  if (rawTotal_ + raw > options_.maxEventBytes) {
    fail("the journal holds as many events as a replay reads (" + std::to_string(options_.maxEventBytes >> 20) +
         " MiB); the rest of this run is not recorded");
    return false;
  }
  if (!fileWithinRatio(rawTotal_ + raw, fileBytes_ + kRecordHeader + stored)) {
    fail("the journal's events compress further than a reader takes; the rest of this run is not recorded");
    return false;
  }
  return true;
}

void Writer::run() {
  std::vector<uint8_t> out;
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty(); });
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    store(item, out);
    if (item.finish) return;
    item.data.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < 4) spare_.push_back(std::move(item.data));
  }
}

void Writer::store(const Item& item, std::vector<uint8_t>& out) {
  if (failed_) return;
  auto* cctx = static_cast<ZSTD_CCtx*>(cctx_);
  // A block is one flush of a single compressed stream: it decodes only after the blocks before
  // it, and it holds everything appended so far. The last one ends the stream. A frame that
  // brought more than a block may hold is split over several blocks, each small enough that any
  // content stays within what a reader takes from a block of its size.
  size_t done = 0;
  do {
    size_t size = std::min<size_t>(item.data.size() - done, kBlockEventsFloor);
    const uint8_t* data = item.data.data() + done;
    done += size;
    bool last = done == item.data.size();
    ZSTD_inBuffer in{data, size, 0};
    ZSTD_EndDirective mode = item.finish && last ? ZSTD_e_end : ZSTD_e_flush;
    out.clear();
    size_t left;
    do {
      size_t at = out.size();
      out.resize(at + ZSTD_CStreamOutSize());
      ZSTD_outBuffer ob{out.data() + at, out.size() - at, 0};
      left = ZSTD_compressStream2(cctx, &ob, &in, mode);
      out.resize(at + ob.pos);
      if (ZSTD_isError(left)) {
        fail(std::string("compression failed: ") + ZSTD_getErrorName(left));
        break;
      }
    } while (left != 0);
    if (!out.empty() && !withinReadLimits(size, out.size())) break;
    if (!out.empty()) {
      writeRecord(kBlock, item.lastFrame, uint32_t(size), crc32(0, out.data(), out.size()), out.data(), out.size());
      rawTotal_ += size;
      eventsCrc_ = crc32(eventsCrc_, data, size);
      ++blocks_;
    }
  } while (done < item.data.size() && !failed_);
  if (item.kept) writeRecord(kKeep, item.lastFrame, 0, 0, nullptr, 0);
  if (item.finish) writeRecord(kEnd, item.lastFrame, uint32_t(rawTotal_), eventsCrc_, nullptr, 0);
}

}  // namespace journal
