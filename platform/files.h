// Files of the game folder, named as the game names them ("config.ini", "data\\local.dat",
// "data\\conv.exe"), relative to the current directory. Used by persist/ for the settings and
// high-score files and the start-up check.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The path on this system of a file the game names: "data\\x" is data/x.
std::string hostPath(std::string_view gameName);
// The same for a program: "data\\conv.exe" is data/conv.
std::string hostProgramPath(std::string_view gameName);

#include "platform/files_calls.h"

}  // namespace platform
