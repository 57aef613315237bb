// Whole files as byte strings, for the tests' fixtures and their checks.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// The file's bytes; empty when it is missing or cannot be read (tests that wait for a file to
// appear poll with this).
std::string readFile(const std::filesystem::path& path);

// Replaces the file with bytes (its folder must exist); throws when it cannot be written, so a
// fixture that was never made fails the test instead of passing for the wrong reason.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace testsupport
