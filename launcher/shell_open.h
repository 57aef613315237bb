// The shell's "open" verb as the launcher needs it on this desktop: an
// executable file is started as a new, independent process; a Windows Internet
// shortcut (.url) is read and its web address handed to the desktop's browser.
// Nothing here waits for what it starts. A target that is missing is simply not
// started; only a web address that the opener could not open is reported back.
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
// When it holds none, why says so (missing, unreadable, too large, no web address in it).
std::optional<std::string> readInternetShortcut(const std::filesystem::path& file, std::string* why = nullptr);
// The same for the text of such a file.
std::optional<std::string> parseInternetShortcut(std::string_view text);

// Opens target (a path; a bare name means the current directory, never PATH).
// Returns whether a process was started; when none was, why says so.
bool openTarget(const std::filesystem::path& target, std::string* why = nullptr);

// Opens the web address of the Internet shortcut file with the opener. False when
// the file holds no web address (nothing is started), why saying so. Otherwise, when the opener
// cannot be started or ends with a failure (no browser), failed(url, data) is
// called, from the GLib main loop when the opener ran.
using OpenFailed = void (*)(const std::string& url, void* data);
bool openInternetShortcut(const std::filesystem::path& file, OpenFailed failed, void* data, std::string* why = nullptr);

}  // namespace launcher
