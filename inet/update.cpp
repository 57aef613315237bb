/*
 * Runs one update from start to finish: updateHighScores() reads and checks the settings, fixes a
 * deadline, lets sendJournals() submit the player's games, then downloads the table, checks it and
 * puts it in place. The deadline travels inside Settings, so each request gets only what earlier
 * steps left. The old table is touched only in the last step, after the size and check byte have
 * passed, so an earlier failure or a cancel leaves it as it was. Text for the player goes through
 * printable() before it reaches the outcome. The settings parser and address check used on the way
 * are here too.
 */
#include "inet/update.h"
#include "fileio/text_lines.h"

#include "inet/request.h"
#include "inet/submit.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <sstream>

#include "fileio/read_regular.h"
#include "fileio/temporaries.h"
#include "fileio/write_all.h"

namespace inet {

namespace {

constexpr long kMinTimeout = 1, kMaxTimeout = 600;
// A settings file is a few lines; anything much bigger is not one.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

// A string of nothing but blanks gives an empty one; without that test the npos from the first
// search would reach substr() and throw.
std::string trim(const std::string& s) {
  const char* blanks = " \t\r\n\f\v";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// In ASCII alone, whatever the locale (under tr_TR a locale's tolower makes I no i).
std::string lower(std::string s) {
  for (char& c : s) c = fileio::asciiLower(c);
  return s;
}

struct UrlParts {
  std::string scheme, host;
};

// Gives both parts or nothing. No flag lets libcurl guess a scheme, so "host/global.dat" is
// refused rather than taken as http. The pointers start as null because curl_free() runs on every
// path, also when parsing failed early.
std::optional<UrlParts> splitUrl(const std::string& url) {
  CURLU* u = curl_url();
  std::optional<UrlParts> parts;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK)
    parts = UrlParts{lower(scheme), lower(host)};
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(u);
  return parts;
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr a;
  return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

std::string tooLongReason() {
  return "the server sent more than " + std::to_string(kTableFileSize) + " bytes, which is no high-score table";
}

std::string notHttpReason() { return "the server's answer is not HTTP (is the address that of a web server?)"; }

// Redirects only to https, at most five; an error status fails; never more than a table file.
void limitTableRequest(CURL* curl) {
  // Holds even when the first address was plain http to this machine: a redirect may not lead to
  // http again.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // Turns a status of 400 or more into CURLE_HTTP_RETURNED_ERROR, so the server's error page is
  // never taken for a table.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Stops at once when the server announces a larger size; a body whose length is not announced is
  // caught by the limit download() gives the Request.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kTableFileSize));
}

// Why a download that ended with rc (not CURLE_OK) failed, as the player is told.
std::string downloadFailure(CURLcode rc, const Request& req, const Settings& s) {
  const long status = req.status();
  long redirects = 0;
  // Tells apart the two causes of CURLE_UNSUPPORTED_PROTOCOL below: a refused redirect has already
  // been counted, an answer that is not HTTP has not unless a redirect came first.
  curl_easy_getinfo(req.handle(), CURLINFO_REDIRECT_COUNT, &redirects);
  const char* errorText = req.errorText();
  switch (rc) {
    // A proxy that cannot be found is told as a server that cannot be.
    case CURLE_COULDNT_RESOLVE_PROXY: return req.reason(CURLE_COULDNT_RESOLVE_HOST);
    case CURLE_OPERATION_TIMEDOUT:
      return "the server did not deliver the table within " + std::to_string(s.timeoutSeconds) +
             (s.timeoutSeconds == 1 ? " second" : " seconds");
    case CURLE_HTTP_RETURNED_ERROR: return "the server answered with error " + std::to_string(status);
    case CURLE_FILESIZE_EXCEEDED: return tooLongReason();
    case CURLE_WRITE_ERROR: return req.tooLong() ? tooLongReason() : "the download could not be stored";
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Refused either on the way (a redirect elsewhere than https) or in the answer itself (not
      // HTTP at all, which libcurl reports as an old HTTP/0.9 answer it does not take).
      if (redirects > 0) return "the server sent us to an address that is not https";
      if (std::strstr(errorText, "HTTP/0.9")) return notHttpReason();
      return req.reason(rc);
    case CURLE_WEIRD_SERVER_REPLY: return notHttpReason();
    case CURLE_PEER_FAILED_VERIFICATION:
      return std::string("the server's identity could not be verified: ") + errorText;
    default: return req.reason(rc);
  }
}

// Downloads url, never more than a table file's size; on failure returns false with the reason.
bool download(const Settings& s, bool loopbackHttp, const std::atomic<bool>& cancel, std::vector<unsigned char>& out,
              std::string& reason) {
  Request req(s.url, s, loopbackHttp, cancel, kTableFileSize);
  if (!req.started()) {
    reason = kNoNetworkLibrary;
    return false;
  }
  limitTableRequest(req.handle());
  const CURLcode rc = req.perform();
  if (rc != CURLE_OK) {
    reason = downloadFailure(rc, req, s);
    return false;
  }
  // Statuses below 400 still end as CURLE_OK, so a 204 without a body, for one, is turned away
  // here.
  if (req.status() != 200) {
    reason = "the server answered with status " + std::to_string(req.status()) + " instead of sending the table";
    return false;
  }
  out.assign(req.body().begin(), req.body().end());
  return true;
}

}  // namespace

// The last byte must equal the sum of all before it, modulo 256: a sum of 1000 needs 232 (1000 - 3
// * 256). The size test comes first, as end() - 1 and back() need a byte to be there.
bool isTableFile(std::span<const unsigned char> bytes) {
  if (bytes.size() != kTableFileSize) return false;
  unsigned sum = std::accumulate(bytes.begin(), bytes.end() - 1, 0u);
  return static_cast<unsigned char>(sum) == bytes.back();
}

std::optional<Settings> readSettings(const std::filesystem::path& file, std::string& error) {
  const fileio::ReadResult in = fileio::readRegularFile(file.c_str(), kMaxSettingsBytes);
  // Default settings have an empty url, which updateHighScores() reports as no server set up. Only
  // ENOENT counts as missing; other failures are told as errors.
  if (in.status == fileio::ReadStatus::Missing && in.error == ENOENT) return Settings{};
  if (!in.ok()) {
    error = file.string() + " cannot be read: " + fileio::describe(in);
    return std::nullopt;
  }
  return parseSettings(std::string_view(reinterpret_cast<const char*>(in.bytes.data()), in.bytes.size()), file.string(),
                       error);
}

std::optional<Settings> parseSettings(std::string_view text, const std::string& fileName, std::string& error) {
  Settings s;
  // A byte order mark left in place would stick to the first line and spoil its key or its comment
  // sign.
  std::istringstream in{std::string(fileio::withoutByteOrderMark(text))};
  std::string raw;
  for (int lineNo = 1; std::getline(in, raw); ++lineNo) {
    std::string line = trim(raw);
    // Section headings are skipped like comments, so a key means the same in any section. Comment
    // signs count only at the start of a line; after a value they belong to it.
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    size_t eq = line.find('=');
    std::string where = fileName + " line " + std::to_string(lineNo);
    if (eq == std::string::npos) {
      error = where + " is not a setting (name=value)";
      return std::nullopt;
    }
    std::string key = lower(trim(line.substr(0, eq))), value = trim(line.substr(eq + 1));
    if (key == "url") {
      s.url = value;
    } else if (key == "cafile") {
      std::error_code ec;
      // An empty value is accepted and leaves the system's authorities in use. A relative path is
      // looked up from the working directory, not from the folder of the settings file.
      if (!value.empty() && !std::filesystem::is_regular_file(value, ec)) {
        error = where + ": cafile \"" + value + "\" is not a file";
        return std::nullopt;
      }
      s.caFile = value;
    } else if (key == "timeout") {
      // Four digits at most keep std::stol() from overflowing. "30s", "+30" and an empty value
      // become 0, which is below kMinTimeout and so gets the same error as a number out of range.
      bool digits = !value.empty() && value.size() <= 4 && std::all_of(value.begin(), value.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      });
      long v = digits ? std::stol(value) : 0;
      if (v < kMinTimeout || v > kMaxTimeout) {
        error = where + ": timeout must be a whole number of seconds from " + std::to_string(kMinTimeout) + " to " +
                std::to_string(kMaxTimeout);
        return std::nullopt;
      }
      s.timeoutSeconds = v;
    }
  }
  return s;
}

long remainingMs(const Settings& s) {
  if (!s.deadline) return s.timeoutSeconds * 1000L;
  // Rounded up: a request's limit never ends before the update's does.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*s.deadline - std::chrono::steady_clock::now()).count();
  // Never 0, which libcurl takes as no time limit at all.
  return left < 1 ? 1 : static_cast<long>(left);
}

std::string printable(std::string_view text, size_t maxChars) {
  std::string out;
  auto escape = [&](unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
  };
  size_t i = 0;
  // The limit is tested before each character, so neither a UTF-8 sequence nor an escape is cut in
  // half.
  while (i < text.size() && out.size() < maxChars) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A whole UTF-8 sequence of a printable character passes; anything else is escaped byte by byte.
    size_t length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    // Stray continuation bytes and leads that no valid sequence has (0xc0, 0xc1, 0xf5 and up) have
    // length 0. A sequence cut off by the end of the text is escaped too, before the loop below
    // could read past it.
    if (length == 0 || i + length > text.size()) {
      escape(c);
      ++i;
      continue;
    }
    // The shift leaves the lead byte's payload bits: 5, 4 or 3 for lengths 2, 3 and 4. For C3 A9
    // that is 3, then 3 << 6 | 0x29 = 0xe9.
    uint32_t code = c & (0x7f >> length);
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid &= (next & 0xc0) == 0x80;
      code = code << 6 | (next & 0x3f);
    }
    // Indexed by length, to refuse a character written longer than needed: E0 80 AF decodes to
    // 0x2f, below the 0x800 that three bytes start at. Surrogates are refused as well.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid &= code >= smallest[length] && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
    const bool control = code >= 0x80 && code <= 0x9f;  // C1
    const bool lineBreak = code == 0x2028 || code == 0x2029;
    if (!valid || control || lineBreak) {
      // Only the lead byte is consumed; those after it are judged anew. U+0085 (C2 85) comes out
      // as \xc2\x85, while an ordinary letter after a broken lead survives.
      escape(c);
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  if (i < text.size()) out += "...";
  return out;
}

bool isAllowedAddress(const std::string& url, std::string& error) {
  std::optional<UrlParts> parts = splitUrl(url);
  if (!parts || parts->host.empty()) {
    error = "\"" + url + "\" is not a web address";
    return false;
  }
  if (parts->scheme == "https" || (parts->scheme == "http" && isLoopbackHost(parts->host))) return true;
  error = "the address must start with https:// (\"" + url + "\")";
  return false;
}

Outcome updateHighScores(const std::filesystem::path& gameDir, const ProgressFn& progress,
                         const std::atomic<bool>& cancel) {
  // Every line shown passes as plain text: a reason may carry the server's words.
  auto failed = [](const std::string& why) {
    return Outcome{false,
                   "The Internet high scores were not updated: " + printable(why, 1000) + ". The old table is kept."};
  };
  progress("Reading the settings...");
  std::string error;
  std::optional<Settings> settings = readSettings(gameDir / kSettingsFile, error);
  if (!settings) return failed(error);
  if (settings->url.empty())
    return Outcome{
        false, std::string("No high-score server is set up (url= in ") + kSettingsFile + "), so nothing was changed."};
  if (!isAllowedAddress(settings->url, error)) return failed(error);
  // The time limit is the whole update's, journals and download alike.
  settings->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings->timeoutSeconds);
  // Checked before anything is sent, so inet started in the wrong folder contacts no server. The
  // error code keeps the check from throwing.
  std::error_code ec;
  if (!std::filesystem::is_directory(gameDir / "data", ec))
    return failed("there is no data folder here; inet must be started in the game folder");

  // Both dereferences rely on isAllowedAddress() having parsed this same url above.
  std::string host = splitUrl(settings->url)->host;
  // Here http can only mean this machine itself, since the address check let no other plain http
  // through.
  bool loopbackHttp = splitUrl(settings->url)->scheme == "http";

  // First what the player has to give: the games that entered the local table.
  const SendReport sent = sendJournals(gameDir, *settings, loopbackHttp, progress, cancel);
  std::string said;
  // Cleaned line by line, with the line break added afterwards: printable() would turn it into
  // \x0a.
  for (const std::string& line : sent.lines) said += printable(line, 1000) + "\n";
  auto withSent = [&](Outcome o) {
    o.message = said + o.message;
    return o;
  };
  // sendJournals() returns its report also when cancelled, so the flag has to be looked at again.
  // From here on each outcome carries what was said of the games.
  if (cancel.load()) return withSent(failed("the update was cancelled"));

  progress("Downloading the Internet high scores from " + host + "...");
  std::vector<unsigned char> body;
  std::string reason;
  if (!download(*settings, loopbackHttp, cancel, body, reason)) return withSent(failed(reason));

  progress("Checking the table...");
  // Told apart from a bad check byte for the sake of the message, as isTableFile() answers false
  // to both. The download is capped at this size, so only a shorter body gets here.
  if (body.size() != kTableFileSize)
    return withSent(failed("the server sent " + std::to_string(body.size()) + " bytes instead of a " +
                           std::to_string(kTableFileSize) + "-byte high-score table"));
  if (!isTableFile(body)) return withSent(failed("the downloaded table is damaged (its check byte does not match)"));
  // The last look at the flag: a cancel during the saving no longer stops it.
  if (cancel.load()) return withSent(failed("the update was cancelled"));

  progress("Saving the table...");
  if (!replaceFileAtomically(gameDir / kTableFile, body, error)) return withSent(failed(error));
  // Success speaks of the table alone; games that could not be sent do not change it and are told
  // in the lines before.
  return withSent(Outcome{true, "The Internet high scores are up to date."});
}

}  // namespace inet
