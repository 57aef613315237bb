// The shell's "open" verb as the launcher needs it on this desktop: an
// executable file is started as a new, independent process; a Windows Internet
// shortcut (.url) is read and its web address handed to the desktop's browser.
// Nothing here waits for what it starts, and nothing reports a failure to the
// player: a target that is missing or cannot be opened is simply not started.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// The program that opens web addresses: $QUORIX_OPENER when set, else xdg-open.
std::string urlOpener();

// True for an absolute http or https address made only of the characters a URL
// may hold (RFC 3986), with a host. Anything else is never handed to the opener.
bool isWebAddress(std::string_view url);

// The URL= value of the [InternetShortcut] section of a .url file, if the file
// is one and the value is a web address.
std::optional<std::string> readInternetShortcut(const std::filesystem::path& file);
// The same for the text of such a file.
std::optional<std::string> parseInternetShortcut(std::string_view text);

// Opens target (a path; a bare name means the current directory, never PATH).
// Returns whether a process was started.
bool openTarget(const std::filesystem::path& target);

}  // namespace launcher
