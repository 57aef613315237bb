// The Turkish locale, where a locale's own case mapping makes I no i, for tests of readers that
// must compare key names in ASCII alone. Made with localedef into a private folder once per
// process (no system locale is installed or changed); unavailable where localedef cannot make it.
#pragma once
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace testsupport {

// Switches the whole process to tr_TR.UTF-8; false (the locale unchanged) when it cannot be had.
inline bool useTurkishLocale() {
  static const std::string folder = [] {
    const std::filesystem::path where = std::filesystem::temp_directory_path() / "quorix-test-locales";
    std::filesystem::create_directories(where);
    const std::filesystem::path made = where / "tr_TR.UTF-8";
    if (std::filesystem::exists(made)) return where.string();
    // Made aside and renamed into place, so that tests running at once never see half a locale.
    const std::filesystem::path aside = where / ("making." + std::to_string(::getpid()));
    const std::string command = "localedef -i tr_TR -f UTF-8 '" + aside.string() + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::string();
    std::error_code ec;
    std::filesystem::rename(aside, made, ec);
    if (ec) std::filesystem::remove_all(aside, ec);  // another test made it first
    return where.string();
  }();
  if (folder.empty()) return false;
  setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
}

// Back to the C locale.
inline void useCLocale() { std::setlocale(LC_ALL, "C"); }

}  // namespace testsupport
