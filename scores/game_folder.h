// The game folder replays run in. A replay loads the game's data files as the recorded run did,
// including those the game makes on its first start in a player's folder; so the service keeps
// a folder of its own like a player's: its own copies of the files the game writes, links to
// the installed game's other files, and the game started there once (headless, through its
// game-script).
#pragma once
#include <string>

namespace scores {

// Makes (or makes again) `where` from the installed game folder. False with the reason.
bool prepareGameFolder(const std::string& installed, const std::string& where, std::string& error);

}  // namespace scores
