// The game folder replays run in, like a player's: its own copies of the files the game writes and
// links to the installed game's other files. A replay loads the game's data files as the recorded
// run did; the pictures a first start converts from JPEG it converts itself, so the folder needs
// no start of the game.
#pragma once
#include <string>

namespace scores {

// Makes (or makes again) `where` from the installed game folder. False with the reason.
bool prepareGameFolder(const std::string& installed, const std::string& where, std::string& error);

}  // namespace scores
