// The state dump of the scripted driver: the game's variables as one JSON object.
#pragma once
#include <string>

std::string dumpState();
