// The first half of inet's update: send the score server the journals of the player's games that
// took a row of the local table and were not sent yet (the replays/ folder of the game folder),
// and tell what it said of each game. Which journals are done is kept in inet-sent.txt.
#pragma once
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "inet/settings.h"
#include "journal/verify.h"

namespace inet {

constexpr const char* kReplaysFolder = "replays";
constexpr const char* kSentFile = "inet-sent.txt";
constexpr size_t kMaxJournalSize = 2u << 20;

// The address journals go to: "submissions" beside the table file's address
// (https://host/v1/global.dat -> https://host/v1/submissions).
std::string submissionAddress(const std::string& tableUrl);

struct SendReport {
  std::vector<std::string> lines;  // one per game sent (or per journal the server refused)
  int accepted = 0, refused = 0, failed = 0;
};

// Adds to report what the server's answer (its status and body) to a sent journal says of its
// games; `sent` is the journal's first table game, named when the answer names none. True when the
// journal is settled (accepted, or refused for good) and needs no sending again. Any body is
// taken: what is not of the expected kind is left out or shown as unknown.
bool readAnswer(long status, const std::string& body, const journal::FinishedGame& sent, SendReport& report);

// Finds the journals to send, sends each, records those the server has settled (accepted or
// refused for good). Journals that could not be sent (no answer, busy server) stay for next time.
SendReport sendJournals(const std::filesystem::path& gameDir, const Settings& settings, bool loopbackHttp,
                        const ProgressFn& progress, const std::atomic<bool>& cancel);

}  // namespace inet
