// Putting a file of the game folder in place in one step, as both halves of inet's update do.
#pragma once
#include <filesystem>
#include <span>
#include <string>

namespace inet {

// Replaces target with bytes through a temporary file in the same folder that is
// written, flushed to disk and renamed over it. Keeps the old file's permissions; a
// target that is a symbolic link stays one, and the file it leads to is replaced. The
// old file is locked while it is replaced, and temporary files an update stopped midway
// left beside it are removed.
bool replaceFileAtomically(const std::filesystem::path& target, std::span<const unsigned char> bytes,
                           std::string& error);

}  // namespace inet
