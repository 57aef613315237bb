// The journal file: a header naming the rules version it was recorded under, then blocks of the recorded
// event stream, each compressed and checksummed, then an end mark. docs/journal.md describes the
// bytes. The event stream itself is opaque here: the recording layer at the platform seam owns
// what the bytes mean.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace journal {

inline constexpr uint32_t kFormatVersion = 1;

struct Header {
  uint32_t formatVersion = 0;
  std::string gameVersion;
  uint64_t rulesVersion = 0;
};

// The rules this build plays (journal/rules_versions.txt): a journal recorded under them replays
// here to the same end as where it was recorded, whatever else changed between the two builds.
uint64_t rulesVersion();
// A rules version as messages show it: its number; what a build from before rules versions wrote
// there (a 64-bit fingerprint) as 16 hexadecimal digits.
std::string rulesVersionText(uint64_t version);
// Of this build's core, computed at build time from its sources (docs/journal.md says which):
// for what must not outlive any change of them, such as the replays folder's cache.
uint64_t rulesFingerprint();
// The game's version, as the build names it ("1.33").
const char* gameVersion();
// The fingerprint as 16 hexadecimal digits, as messages show it.
std::string fingerprintText(uint64_t fingerprint);

// Takes the event byte stream; compresses and writes whole blocks off the caller's thread.
class Writer {
 public:
  struct Options {
    // A block ends at the first frame end after this much time, this many frames or this many
    // bytes, so a crash loses a couple of seconds of play at most, and a run on virtual time
    // (which takes no time at all) still has blocks. Each block costs some 50 bytes: at one a
    // second that would be a third of a journal.
    std::chrono::milliseconds blockTime{2000};
    uint32_t blockFrames = 600;
    size_t blockBytes = 256 * 1024;
    // Past this size, or this many bytes of events (what a reader takes, some 69 hours of play),
    // the journal stops growing (recording off, one line on stderr).
    uint64_t maxFileBytes = 50ull * 1024 * 1024;
    uint64_t maxEventBytes = 256ull * 1024 * 1024;
    int compressionLevel = 12;
  };

  Writer();
  explicit Writer(const Options& options);
  ~Writer();  // closes
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Creates the file (never over an existing one) and writes the header of this build. On
  // failure returns false with the reason in error (nothing printed); EEXIST sets existed.
  bool open(const std::string& path, std::string& error);
  bool open(const std::string& path, std::string& error, bool& existed);
  void append(const void* data, size_t size);  // never waits for I/O
  void endFrame(uint32_t frame);               // blocks end only here, so a block holds whole frames
  // Marks the run as one to keep (its game entered the local table); written with the next block.
  void markKept();
  void close();         // writes the rest and the end mark; joins the thread
  bool failed() const;  // an I/O error happened; the message was already printed
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  struct Item {
    std::vector<uint8_t> data;
    uint32_t lastFrame = 0;
    bool kept = false;
    bool finish = false;
  };
  void startRecording(const std::string& header);
  void startThread();
  void handOff(bool finish);
  void run();
  // Compresses and writes one handed-over block (on the writer's thread, or the caller's without threads).
  void store(const Item& item, std::vector<uint8_t>& out);
  bool writeAll(const uint8_t* p, size_t n);
  void writeRecord(uint32_t tag, uint32_t lastFrame, uint32_t raw, uint32_t dataCrc, const uint8_t* stored,
                   size_t storedSize);
  void fail(const std::string& what);
  bool withinReadLimits(size_t raw, size_t stored);

  Options options_;
  std::string path_;
  int fd_ = -1;
  // Caller's side.
  std::vector<uint8_t> pending_;
  uint32_t lastFrame_ = 0;
  uint32_t framesInBlock_ = 0;
  bool keptPending_ = false;
  std::chrono::steady_clock::time_point blockStart_;
  // Shared with the thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  std::vector<std::vector<uint8_t>> spare_;
  std::atomic<bool> failed_{false};
  std::thread thread_;
  // The thread's own.
  uint32_t headerCrc_ = 0;
  uint32_t recordIndex_ = 0;
  uint32_t blocks_ = 0;
  uint64_t rawTotal_ = 0;
  uint32_t eventsCrc_ = 0;
  uint64_t fileBytes_ = 0;
  void* cctx_ = nullptr;
};

struct ReadResult {
  bool ok = false;
  std::string error;        // refused: why (rules version, checksum, damage…)
  bool otherRules = false;  // refused because the journal was recorded under other rules
  Header header;
  std::vector<uint8_t> events;  // concatenated payload of every valid block
  bool complete = false;        // the end mark was read
  uint32_t lastFrame = 0;       // last frame the events reach
  bool kept = false;            // the run was marked as one to keep
  uint32_t blocks = 0;          // whole blocks read
  size_t validBytes = 0;        // bytes of the file up to the end of the last whole record
};

struct ReadOptions {
  // Reads a journal of other rules too (for listing, fuzzing and choosing a verifier; never for
  // playback).
  bool anyRulesBuild = false;
  // The largest event stream accepted; a claim beyond it is refused before anything is allocated.
  size_t maxEvents = 256u * 1024 * 1024;  // the writer never writes more
};

ReadResult readJournal(const uint8_t* data, size_t size);
// Reads the header alone, of any rules version (which rules a journal names, before choosing what
// replays it); false with the reason when it is not a whole, undamaged header of this format.
bool readJournalHeader(const uint8_t* data, size_t size, Header& header, std::string& error);
ReadResult readJournal(const uint8_t* data, size_t size, const ReadOptions& options);

// The largest journal file read: days of play, far above anything a run writes.
constexpr size_t kMaxJournalFile = 64u * 1024 * 1024;

// Reads a whole regular file of at most kMaxJournalFile bytes into bytes; false with a message on
// failure (missing, not a regular file, too large).
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// What the record headers alone say of a journal file, without decompressing anything.
struct Summary {
  bool ok = false;  // a journal of any rules build whose headers check out
  bool kept = false;
  bool complete = false;
  uint64_t size = 0;
};
Summary scanJournalFile(const std::string& path);

// CRC-32 (the zlib / PNG polynomial), continuing from crc.
uint32_t crc32(uint32_t crc, const void* data, size_t size);

}  // namespace journal
