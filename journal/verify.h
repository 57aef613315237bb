// Verifying a journal: replaying it headless to learn which games it holds and how they ended.
// The score service, inet and `quorix replay` use it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace journal {

struct FinishedGame {
  int difficulty;            // 0..4, the settings' difficulty index
  int32_t score;             // final score
  std::string name;          // the name typed, bytes as the score file stores them ("" if none)
  uint32_t frame;            // frame at which the game ended
  int64_t endedAt;           // the journal's wall clock (s since 1970) when it ended
  bool enteredLocalTable;    // the game took a row of the local table
  bool nameFinished = true;  // false: the journal ended while the name was still being typed
  // What the game was, apart from its name, its date and settings that changed nothing in it:
  // a SHA-256 (32 bytes) taken of the random sequence and of the falling piece, the bomb, the
  // score and the phase, frame by frame from the game's start to its end (folded frame by frame
  // into two 64-bit lanes, hashed at the end). Two journals of one play
  // give the same bytes, whatever name, clock or difficulty byte they carry, and an input that
  // changed nothing changes nothing here.
  std::string play{};
  int64_t startedAt = 0;  // the journal's wall clock when the game started (0: not known)
};

struct VerifyResult {
  bool ok = false;
  std::string error;      // refused: why
  bool complete = false;  // the journal had its end mark
  std::vector<FinishedGame> games;
};

// Replays a journal headless, no drawing, no files written; cpuSecondsLimit bounds the work.
// One call at a time per process (the core keeps global state).
//
// The replay runs in a child process of its own (the core's records start fresh each time and
// a hostile journal cannot reach the caller's memory); it reads the game's data files from the
// game folder, the current directory unless setVerifyGameFolder named another.
VerifyResult verifyJournal(const uint8_t* data, size_t size, double cpuSecondsLimit);

// The same replay in this process, without a child: for a process made for this one journal
// alone (the score service's verifier, which may make no process), once per process. Its data
// files come from the current directory.
VerifyResult verifyJournalHere(const uint8_t* data, size_t size, double cpuSecondsLimit);

// The game folder whose data files the replays load ("" : the current directory).
void setVerifyGameFolder(const std::string& folder);

}  // namespace journal
