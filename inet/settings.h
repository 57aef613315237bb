// What every exchange of inet's with the score server shares: the settings read from inet.ini
// (where the tables live, the time limit), the address check, and the progress told to the window.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace inet {

constexpr const char* kSettingsFile = "inet.ini";
constexpr const char* kTableFile = "data/global.dat";

struct Settings {
  std::string url;           // empty: no score server configured
  long timeoutSeconds = 30;  // for the whole update: every journal sent and the download
  // When the update's time is up (set as it starts, timeoutSeconds ahead); none: each exchange
  // takes timeoutSeconds.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // A file of CA certificates (PEM) the server's certificate may also be signed by, for a
  // server whose certificate no public authority signed. Verification stays on.
  std::string caFile;
};

// What is left of the update's time: at least a millisecond, so that an exchange begun after the
// deadline ends as timed out at once.
long remainingMs(const Settings& s);

// The server's words as plain printable text: control characters (also DEL and those of
// Unicode's C1 set) and bytes that are no UTF-8 shown as \xNN, at most maxChars bytes of them,
// so nothing a server sends can move the cursor, start a line of its own or fake a message.
std::string printable(std::string_view text, size_t maxChars = 300);

// Reads the settings file; on a malformed file sets error and returns nothing.
// A missing file is no error: it configures nothing.
// The file must be a regular file (a FIFO is refused, never waited for) of at most 64 KiB.
std::optional<Settings> readSettings(const std::filesystem::path& file, std::string& error);
// The same for the settings' text; fileName only names it in the error.
std::optional<Settings> parseSettings(std::string_view text, const std::string& fileName, std::string& error);

// Only https, so the tables come from the server they claim to; plain http only
// to this machine itself (a local mirror, the tests). Sets error when refused.
bool isAllowedAddress(const std::string& url, std::string& error);

// What the update is doing now, for the window ("Connecting to ...").
using ProgressFn = std::function<void(const std::string& status)>;

}  // namespace inet
