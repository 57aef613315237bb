// The journals the service's tests submit: real runs recorded by record_journals (the
// scores_journals fixture) before the tests run.
#pragma once
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

struct TestJournals {
  std::string played;  // a finished game that took the first row of the local table
  std::string noGame;  // a run that ended no game
  int playedDifficulty = 0;
  int32_t playedScore = 0;
};

inline std::string readJournalFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + " is missing (the scores_journals fixture records it)");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One of the short plays record_journals makes ("short", "short-renamed", ...).
inline std::string shortPlay(const std::string& name) {
  return readJournalFile(QUORIX_TEST_JOURNALS "/" + name + ".qrj");
}

inline const TestJournals& testJournals() {
  static const TestJournals j = [] {
    TestJournals t;
    t.played = readJournalFile(QUORIX_TEST_JOURNALS "/played.qrj");
    t.noGame = readJournalFile(QUORIX_TEST_JOURNALS "/nogame.qrj");
    const auto meta = nlohmann::json::parse(readJournalFile(QUORIX_TEST_JOURNALS "/played.json"));
    t.playedDifficulty = meta["difficulty"].get<int>();
    t.playedScore = meta["score"].get<int32_t>();
    return t;
  }();
  return j;
}
