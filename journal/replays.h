// The replays folder: where each run's journal goes, what it is called, and which journals are
// kept. The game calls startRun as it starts, markKept on the writer when its game takes a row of
// the local table, and finishRun as it ends. replay-list keeps beside the journals what their
// replays found (VerifiedCache), so a listing replays only the journals it has not seen.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "journal/format.h"
#include "journal/verify.h"

namespace journal {

// The folder of the game folder (the current directory of the game) that holds the journals.
inline constexpr const char* kReplaysFolder = "replays";

struct ReplaysPolicy {
  size_t keepRecent = 20;           // of the journals not marked kept, the most recent this many
  uint64_t maxBytes = 50ull << 20;  // never more than this in all
};

// "YYYYMMDD-HHMMSS.qrj" for the local time t; "-N" before ".qrj" for n > 1.
std::string journalName(std::time_t t, int n = 1);

struct ReplayFile {
  std::string name;  // file name, e.g. "20261218-193000-2.qrj"
  std::string path;  // folder/name
  uint64_t size = 0;
  bool kept = false;      // holds a keep record
  bool complete = false;  // holds its end mark
  bool readable = false;  // a journal whose records check out, of any build
  int64_t modified = 0;   // the file's own last change, in nanoseconds since 1970
};

// The journals of folder, named as the game names them, oldest first (by the time in the name,
// then the clash number). Other files are not journals of ours and are left out.
std::vector<ReplayFile> listReplays(const std::string& folder);

// Removes the journals the policy does not keep, oldest first by the files' own times (not their
// names, which a clock once wrong may have set ahead). The running journal (`current`, or the one
// about to be made when makingRoom) counts among the most recent, but is never removed.
void pruneReplays(const std::string& folder, const std::string& current = {}, const ReplaysPolicy& policy = {},
                  bool makingRoom = false);

// Prunes the folder, creates it if need be and opens a journal for a run that starts at `start`.
// When that is impossible (read-only folder, full disk…) prints one line on stderr and returns
// nullptr: the game plays on without recording.
std::unique_ptr<Writer> startRun(const std::string& folder = kReplaysFolder, std::time_t start = std::time(nullptr),
                                 const ReplaysPolicy& policy = {}, const Writer::Options& options = {});

// Closes the run's journal (end mark) and prunes the folder again. Null is allowed.
void finishRun(std::unique_ptr<Writer> writer, const std::string& folder = kReplaysFolder,
               const ReplaysPolicy& policy = {});

// ---- What the replays of the folder's journals found, kept between listings.

// The cache's file in the replays folder (not a journal name, so listing and pruning pass it by).
inline constexpr const char* kVerifiedCacheFile = "verified.cache";
// The largest cache file read: some thousand journals of many games each.
inline constexpr size_t kMaxVerifiedCache = 4u << 20;

using Sha256 = std::array<uint8_t, 32>;
// SHA-256 of the bytes: what names a journal's bytes in the cache.
Sha256 sha256(const uint8_t* data, size_t size);

// SHA-256 of bytes given in pieces.
class Sha256Builder {
 public:
  Sha256Builder();
  ~Sha256Builder();
  Sha256Builder(const Sha256Builder&) = delete;
  Sha256Builder& operator=(const Sha256Builder&) = delete;
  void add(const void* data, size_t size);
  Sha256 finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What decides a replay's result: the journal's bytes, the rules build replaying it and the
// game's data files it loads (a replay refuses a picture, sound or song that is not the
// recorded run's).
struct VerifyKey {
  Sha256 journal{};
  uint64_t size = 0;
  uint64_t rulesFingerprint = 0;
  Sha256 dataFiles{};
  bool operator<(const VerifyKey& o) const;
};

// The hash of the pictures, sounds and songs of gameFolder's data folder (names and bytes).
Sha256 dataFilesHash(const std::string& gameFolder);

// The results of the folder's replays, read from its cache file and written back whole. Only a
// replay that played the journal through is kept (a refusal may be this machine's: no memory,
// out of time); a cache file that is damaged, too large or of another format is ignored and
// written anew, and its entries only ever answer for their own key.
class VerifiedCache {
 public:
  explicit VerifiedCache(std::string folder);

  const VerifyResult* find(const VerifyKey& key);
  void put(const VerifyKey& key, const VerifyResult& result);

  // Writes the results of the journals found or put since the cache was read (those of
  // journals no longer asked for go), through a temporary file renamed over the cache, when
  // that changes the file. False when it could not be written (a read-only folder, another
  // listing writing it); the listing is right all the same.
  bool save();

  size_t size() const { return entries_.size(); }

 private:
  std::string folder_;
  std::map<VerifyKey, VerifyResult> entries_;
  std::set<std::pair<Sha256, uint64_t>> asked_;  // the journals listed: bytes and size
  std::set<VerifyKey> used_;                     // the entries found or put
  bool changed_ = false;
};

struct VerifiedReplay {
  ReplayFile file;
  VerifyResult result;
};

// Replays a journal's bytes: journal::verifyJournal as replay-list calls it.
using ReplayVerifier = std::function<VerifyResult(const std::vector<uint8_t>& bytes)>;

// The journals of folder (as listReplays) with what their replays found: from the cache where
// it holds the journal's key under this build and gameFolder's data files, else from verify.
std::vector<VerifiedReplay> verifyReplays(const std::string& folder, const ReplayVerifier& verify,
                                          const std::string& gameFolder = ".");

}  // namespace journal
