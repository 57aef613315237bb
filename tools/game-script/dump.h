// The state dump of the scripted driver: the game's variables as one JSON object.
#pragma once
#include <cstdint>
#include <string>

// The state as it stands; now is the tick counter the dump gives.
std::string dumpState(uint32_t now);
