// What the service shows of its records: the table file every game reads as data/global.dat,
// and the web page of the five tables.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scores/store.h"

namespace scores {

constexpr int kDifficulties = 5;
constexpr int kRows = 10;
using Tables = std::array<std::vector<GameRecord>, kDifficulties>;  // best first, at most kRows each

Tables readTables(Store& store);
// The 1001-byte table file in the game's own coding; rows without a game are blank.
std::string tableFile(const Tables& tables);
// The page: rank, name, score, date and a link to each game's journal. Every name escaped.
std::string tablesPage(const Tables& tables);
std::string escapeHtml(const std::string& bytes);
// The name as the game's table shows it: the bytes typed, or NONAME for a game with none.
std::string shownName(const std::string& name);

}  // namespace scores
