// Runs the verifier program on one journal in a child process under hard limits, and reads back
// what the replay found. Whatever the child does (crash, hang, flood its output, print garbage)
// comes back as a refusal with a reason; the server is never at risk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scores/store.h"

namespace scores {

struct VerifierLimits {
  double cpuSeconds = 5;    // the replay's own budget; the kernel kills one second later
  double wallSeconds = 15;  // killed after this, whatever it is doing
  uint64_t memoryBytes = 1ull << 30;
};

struct Verification {
  bool ran = false;  // false: the verifier failed (crashed, timed out, said nothing sensible)
  // With !ran: the failure was the service's (the verifier could not start, crashed, ran out of
  // wall time, said nothing sensible), not the journal's (it ran out of its CPU time).
  bool serviceFault = false;
  bool ok = false;                // the replay accepted the journal
  std::string error;              // why not (either case)
  bool complete = false;          // the journal had its end mark
  std::vector<GameRecord> games;  // journalHash left empty
};

// gameFolder: the game whose data files the replay loads. With diagnostics, what the process
// wrote on its standard error (its first 4 KB) goes there: why it could not start, say.
Verification runVerifier(const std::string& program, const std::string& gameFolder, const std::string& journal,
                         const VerifierLimits& limits, std::string* diagnostics = nullptr);

// The child's answer on its standard output, one JSON object (shared by both ends).
std::string encodeVerification(const Verification& v);
bool decodeVerification(const std::string& text, Verification& v);

}  // namespace scores
