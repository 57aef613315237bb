/*
 * Starts programs and passes web addresses to an opener through GLib's asynchronous spawn, with
 * argument vectors rather than a shell command line. Both open functions first turn a bare name
 * into one under the current directory. Shortcut text passes through parseInternetShortcut and
 * isWebAddress before its address reaches an opener. openTarget lets go of its process at once,
 * while openInternetShortcut keeps its child and learns the exit status in openerEnded, which
 * needs a running GLib main loop.
 */
#include "launcher/shell_open.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileio/read_regular.h"
#include "fileio/text_lines.h"

namespace launcher {

namespace {

// An Internet shortcut is a few lines; anything much bigger is not one.
constexpr std::uintmax_t kMaxShortcutBytes = 64 * 1024;

// In ASCII alone, whatever the locale GTK set.
bool equalsNoCase(std::string_view a, std::string_view b) { return fileio::equalsIgnoringAsciiCase(a, b); }

// The result is a view into the caller's text and must not outlive it. A text of blanks alone
// gives an empty view.
std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\n\f\v";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

// Plain ranges keep the locale out of it. Spaces, quotes, control characters and bytes above 127
// are refused; a percent sign passes without a look at the digits after it.
bool isUrlChar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
  return allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

// The started program gets a session of its own, so that it outlives the
// launcher and the terminal (if any) that started it.
void detachChild(gpointer) { setsid(); }

// argv only borrows the strings of args, which outlive the call, and execv needs the closing null.
// True means that the program was started, not that it went on to succeed.
bool spawnDetached(const std::vector<std::string>& args, bool searchPath) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib double-forks: the program is not our
  // child and leaves no zombie behind while the launcher stays open.
  GSpawnFlags flags = searchPath ? G_SPAWN_SEARCH_PATH : G_SPAWN_DEFAULT;
  GError* error = nullptr;
  gboolean ok = g_spawn_async(nullptr, argv.data(), nullptr, flags, detachChild, nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

// Carries one opener's address and callback from openInternetShortcut to openerEnded, which frees
// it. data is only passed through, so it must stay valid until the opener has ended.
struct OpenerWatch {
  std::string url;
  OpenFailed failed;
  void* data;
};

void openerEnded(GPid pid, gint status, gpointer watch) {
  auto* w = static_cast<OpenerWatch*>(watch);
  g_spawn_close_pid(pid);
  // status is a raw wait status, so death by a signal is told apart first and counts as a failure,
  // like a nonzero exit code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) w->failed(w->url, w->data);
  delete w;
}

}  // namespace

// A variable set to nothing counts as unset. The value is one program name: it is not split at
// spaces, so it cannot carry arguments.
std::string urlOpener() {
  const char* v = std::getenv("QUORIX_OPENER");
  return v && *v ? v : "xdg-open";
}

bool isWebAddress(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view scheme = url.substr(0, colon);
  if (!equalsNoCase(scheme, "http") && !equalsNoCase(scheme, "https")) return false;
  if (url.substr(colon + 1, 2) != "//") return false;
  if (!std::all_of(url.begin(), url.end(), [](char c) { return isUrlChar(static_cast<unsigned char>(c)); }))
    return false;
  // The check for the two slashes guarantees at least colon + 3 characters, so this substr cannot
  // throw.
  std::string_view rest = url.substr(colon + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view host = authority.substr(authority.rfind('@') == std::string_view::npos ? 0
                                                                                          : authority.rfind('@') + 1);
  return !host.empty() && host[0] != ':';
}

std::optional<std::string> readInternetShortcut(const std::filesystem::path& file, std::string* why) {
  const fileio::ReadResult in = fileio::readRegularFile(file.c_str(), kMaxShortcutBytes);
  if (!in.ok()) {
    if (why) *why = file.filename().string() + ": " + fileio::describe(in);
    return std::nullopt;
  }
  std::optional<std::string> url = parseInternetShortcut(
      std::string_view(reinterpret_cast<const char*>(in.bytes.data()), in.bytes.size()));
  // A reason is written only on failure; on success the caller's string stays as it was.
  if (!url && why) *why = file.filename().string() + " holds no http or https address under [InternetShortcut]";
  return url;
}

std::optional<std::string> parseInternetShortcut(std::string_view text) {
  // With a UTF-8 byte order mark left in place, a section header on the first line would not start
  // with a bracket and would be missed.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  bool inShortcut = false;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t eol = rest.find('\n');
    std::string_view line = trim(rest.substr(0, eol));
    rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
    if (line.starts_with('[')) {
      // The test for the closing bracket comes first, so a lone "[" never reaches size() - 2,
      // which would wrap around. Any other section header switches the flag off again.
      inShortcut = line.ends_with(']') && equalsNoCase(trim(line.substr(1, line.size() - 2)), "InternetShortcut");
      continue;
    }
    if (!inShortcut) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || !equalsNoCase(trim(line.substr(0, eq)), "URL")) continue;
    std::string_view url = trim(line.substr(eq + 1));
    // The first URL key in the section decides: a bad address ends the search, and later keys are
    // not tried.
    if (!isWebAddress(url)) return std::nullopt;
    return std::string(url);
  }
  return std::nullopt;
}

bool openInternetShortcut(const std::filesystem::path& file, OpenFailed failed, void* data, std::string* why) {
  std::filesystem::path path = file.has_parent_path() ? file : std::filesystem::path(".") / file;
  std::optional<std::string> url = readInternetShortcut(path, why);
  if (!url) return false;
  std::string opener = urlOpener();
  char* argv[] = {opener.data(), url->data(), nullptr};
  // Our own child this time, so that its exit tells whether a browser took the address; in a
  // session of its own all the same, to outlive the launcher.
  GPid pid = 0;
  GError* error = nullptr;
  const gboolean ok = g_spawn_async(nullptr, argv, nullptr,
                                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                    detachChild, nullptr, &pid, &error);
  if (error) g_error_free(error);
  if (!ok) {
    // Here the callback runs before this function returns. The result is still true, since false
    // is kept for a shortcut without an address, where why holds the reason.
    failed(*url, data);
    return true;
  }
  g_child_watch_add(pid, openerEnded, new OpenerWatch{*url, failed, data});
  return true;
}

bool openTarget(const std::filesystem::path& target, std::string* why) {
  // A bare name is looked up beside us, never on PATH.
  std::filesystem::path path = target.has_parent_path() ? target : std::filesystem::path(".") / target;
  std::string ext = path.extension().string();
  // Returns false so that it can follow || below: the reason is stored only when the spawn failed.
  auto cannot = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (equalsNoCase(ext, ".url")) {
    std::optional<std::string> url = readInternetShortcut(path, why);
    if (!url) return false;
    return spawnDetached({urlOpener(), *url}, true) || cannot(urlOpener() + " could not be started");
  }
  const std::string name = path.filename().string();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return cannot(name + " is not here (" + std::strerror(errno) + ")");
  // Directories usually carry the execute bit too, so access alone would let them through. stat
  // follows links, so a link to a program is accepted.
  if (!S_ISREG(st.st_mode)) return cannot(name + " is not a program file");
  if (::access(path.c_str(), X_OK) != 0) return cannot(name + " may not be run (" + std::strerror(errno) + ")");
  return spawnDetached({path.string()}, false) || cannot(name + " could not be started");
}

}  // namespace launcher
