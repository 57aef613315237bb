// The replays folder: where each run's journal goes, what it is called, and which journals are
// kept. The game calls startRun as it starts, markKept on the writer when its game takes a row of
// the local table, and finishRun as it ends.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "journal/format.h"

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
};

// The journals of folder, named as the game names them, oldest first (by the time in the name,
// then the clash number). Other files are not journals of ours and are left out.
std::vector<ReplayFile> listReplays(const std::string& folder);

// Removes the journals the policy does not keep; never `current` (the running journal's path).
void pruneReplays(const std::string& folder, const std::string& current = {}, const ReplaysPolicy& policy = {});

// Prunes the folder, creates it if need be and opens a journal for a run that starts at `start`.
// When that is impossible (read-only folder, full disk…) prints one line on stderr and returns
// nullptr: the game plays on without recording.
std::unique_ptr<Writer> startRun(const std::string& folder = kReplaysFolder, std::time_t start = std::time(nullptr),
                                 const ReplaysPolicy& policy = {}, const Writer::Options& options = {});

// Closes the run's journal (end mark) and prunes the folder again. Null is allowed.
void finishRun(std::unique_ptr<Writer> writer, const std::string& folder = kReplaysFolder,
               const ReplaysPolicy& policy = {});

}  // namespace journal
