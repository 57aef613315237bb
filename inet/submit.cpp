#include "inet/submit.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "fileio/read_regular.h"
#include "inet/replace_file.h"
#include "inet/request.h"
#include "journal/verify.h"

namespace inet {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const char* const kDifficultyNames[] = {"Easy", "Normal", "Hard", "Superhard", "Megahard"};

// The number may come from the server's answer, so one outside the table gives "?" instead of
// reading past it: 3 gives Superhard, 5 and -1 give "?". The bound must grow with the table.
std::string difficultyName(int d) { return d >= 0 && d < 5 ? kDifficultyNames[d] : "?"; }

// inet-sent.txt: one "NAME SIZE" line per journal that needs no sending (any more). A journal
// that has grown since (the run went on) is looked at again.
using SentList = std::map<std::string, uintmax_t>;
constexpr size_t kMaxSentFileBytes = 16u << 20;

SentList readSent(const fs::path& file) {
  SentList s;
  // Opened without waiting (a FIFO is no list of ours) and only as large as a list of every
  // journal a player keeps; one that cannot be read counts as empty: each journal is looked at
  // again, and the list is written anew.
  const fileio::ReadResult read = fileio::readRegularFile(file.c_str(), kMaxSentFileBytes);
  if (!read.ok()) return s;
  std::istringstream in(std::string(read.bytes.begin(), read.bytes.end()));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name;
    uintmax_t size;
    if (words >> name >> size) s[name] = size;
  }
  return s;
}

// The first line starts with #, which readSent skips. Going through replaceFileAtomically means
// that a stop midway leaves the old list whole.
bool writeSent(const fs::path& file, const SentList& s, std::string& error) {
  std::string text = "# Journals inet has sent to the score server (or need no sending): name size\n";
  for (const auto& [name, size] : s) text += name + " " + std::to_string(size) + "\n";
  return replaceFileAtomically(
      file, std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()), error);
}

bool readFile(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return static_cast<bool>(in) || in.eof();
}

// An answer is a few lines of JSON; a body larger than this is no answer of the server's.
constexpr size_t kMaxReplySize = 1u << 20;

struct Reply {
  long status = 0;
  std::string body;
  std::string location;   // for 202: where the outcome will be
  long retryAfter = 0;    // seconds, for 202
  std::string failure;    // no answer: why
  bool timedOut = false;  // no answer within the time the request was given
};

// libcurl calls this once for each header line, the status line included. Names are compared in
// lower case because HTTP ignores their case: "Retry-After: 3" sets retryAfter to 3. A value that
// is not a number gives 0, which awaitOutcome raises to 1.
size_t header(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Reply*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    value.erase(0, value.find_first_not_of(' '));
    if (name == "location") r->location = value;
    if (name == "retry-after") r->retryAfter = std::strtol(value.c_str(), nullptr, 10);
  }
  return size * count;
}

// POSTs body to url, or GETs url when body is null.
Reply request(const std::string& url, const std::string* body, const Settings& s, bool loopbackHttp,
              const std::atomic<bool>& cancel) {
  Reply r;
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, "Content-Type: application/octet-stream"), curl_slist_free_all);
  Request req(url, s, loopbackHttp, cancel, kMaxReplySize);
  if (!req.started()) {
    r.failure = kNoNetworkLibrary;
    return r;
  }
  CURL* curl = req.handle();
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r);
  const CURLcode rc = req.perform();
  r.status = req.status();
  r.body = std::move(req.body());
  if (rc != CURLE_OK) {
    r.status = 0;
    r.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    r.failure = r.timedOut ? "the server did not answer in time" : req.reason(rc);
  }
  return r;
}

// A 202: the server queued the journal. Asks at the outcome address, as often as the server
// says (at most every 5 s), until the answer is settled or the update's time is up.
Reply awaitOutcome(const std::string& submitted, Reply r, const Settings& s, bool loopbackHttp,
                   const std::atomic<bool>& cancel) {
  const auto until = s.deadline.value_or(std::chrono::steady_clock::now() + std::chrono::seconds(s.timeoutSeconds));
  std::string where = resolveAddress(submitted, r.location);
  std::string error;
  if (where.empty() || !isAllowedAddress(where, error)) {
    r.status = 0;
    r.failure = "the server named an outcome address that is not allowed (" +
                (error.empty() ? std::string("not an address") : error) + ")";
    return r;
  }
  while (r.status == 202) {
    const auto wait = std::chrono::seconds(std::clamp(r.retryAfter, 1L, 5L));
    if (std::chrono::steady_clock::now() + wait > until) break;
    for (auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;) {
      if (cancel.load()) {
        r.status = 0;
        r.failure = "the update was cancelled";
        return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    r = request(where, nullptr, s, loopbackHttp, cancel);
  }
  return r;
}

// A journal without its end mark that has not grown for this long is a run that ended without
// one (a crash, a kill): the game writes to its journal every few seconds while it runs.
constexpr auto kEndedRunQuiet = std::chrono::minutes(10);

bool leftAlone(const fs::path& p) {
  std::error_code ec;
  const auto written = fs::last_write_time(p, ec);
  return !ec && fs::file_time_type::clock::now() - written > kEndedRunQuiet;
}

std::string describe(const journal::FinishedGame& g) {
  std::time_t t = static_cast<std::time_t>(g.endedAt);
  std::tm tm{};
  char when[32] = "";
  if (localtime_r(&t, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
  return std::string(g.name.empty() ? "NONAME" : g.name) + ", " + std::to_string(g.score) + " points on " +
         difficultyName(g.difficulty) + " (" + when + ")";
}

// A field of the server's answer that is a whole number T can hold; 0 when it is missing or
// anything else (a server may send any JSON).
template <typename T>
T whole(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_unsigned()) {
    const auto v = it->get<uint64_t>();
    return v <= uint64_t(std::numeric_limits<T>::max()) ? T(v) : 0;
  }
  if (!it->is_number_integer()) return 0;
  const auto v = it->get<int64_t>();
  return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max() ? T(v) : 0;
}

// A field of the server's answer that is a string; fallback when it is missing or anything else.
std::string text(const Json& object, const char* key, const char* fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? printable(it->get<std::string>()) : fallback;
}

}  // namespace

bool readAnswer(long status, const std::string& body, const journal::FinishedGame& sent, SendReport& report) {
  const Json answer = Json::parse(body, nullptr, false);
  const std::string why = text(answer, "error", "");
  if (status == 200 && answer.is_object() && answer.contains("games") && answer["games"].is_array()) {
    for (const auto& g : answer["games"]) {
      if (!g.is_object()) continue;
      const journal::FinishedGame shown{whole<int32_t>(g, "difficulty"),
                                        whole<int32_t>(g, "score"),
                                        text(g, "name", ""),
                                        0,
                                        whole<int64_t>(g, "endedAt"),
                                        false};
      const std::string verdict = text(g, "status", "?");
      report.lines.push_back(describe(shown) + ": " + verdict + ".");
      ++(verdict == "accepted" ? report.accepted : report.refused);
    }
    return true;
  }
  if (status == 422 || status == 400 || status == 413) {
    // Refused for good: the same journal would be refused again.
    report.lines.push_back(describe(sent) + ": refused, " + (why.empty() ? "no reason given" : why) + ".");
    ++report.refused;
    return true;
  }
  if (status == 202) {
    // Queued: the server has it, and asking again next time costs it nothing.
    report.lines.push_back(describe(sent) +
                           ": sent, the server is still checking it; its answer will be asked for next time.");
  } else {
    report.lines.push_back(describe(sent) + ": not sent, the server answered " + std::to_string(status) +
                           (why.empty() ? "" : " (" + why + ")") + "; it will be sent next time.");
  }
  ++report.failed;
  return false;
}

std::string submissionAddress(const std::string& tableUrl) { return resolveAddress(tableUrl, "submissions"); }

namespace {

// The journals in the replays folder, in name order.
std::vector<fs::path> journalsIn(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> journals;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec) && e.path().extension() == ".qrj") journals.push_back(e.path());
  std::sort(journals.begin(), journals.end());
  return journals;
}

// One update's sending: where to, the list of journals that need no sending, and the report.
struct Sender {
  const Settings& settings;
  bool loopbackHttp;
  const ProgressFn& progress;
  const std::atomic<bool>& cancel;
  std::string url;
  SendReport& report;
  SentList sent;
  bool changed = false;
  bool ranOutOfTime = false;

  void markSent(const std::string& name, uintmax_t size) {
    sent[name] = size;
    changed = true;
  }

  // The update's time is looked at before each journal and again before sending one, since its
  // replay takes a while. A request that ran out of time was given all that was left of it, so
  // the time is up then too, whichever clock (ours or the network library's) says so first.
  bool timeUp() {
    if (!settings.deadline || (!ranOutOfTime && std::chrono::steady_clock::now() < *settings.deadline)) return false;
    report.lines.push_back("The update's time (" + std::to_string(settings.timeoutSeconds) +
                           " s) is up: the other games are sent next time.");
    ++report.failed;
    return true;
  }

  // Replays one journal and sends it if it holds games that entered the local table. False
  // when the sending should stop.
  bool sendJournal(const fs::path& p) {
    std::error_code ec;
    const std::string name = p.filename().string();
    const uintmax_t size = fs::file_size(p, ec);
    if (ec) return true;
    if (auto it = sent.find(name); it != sent.end() && it->second == size) return true;
    std::string bytes;
    if (size > kMaxJournalSize || !readFile(p, bytes)) return true;

    progress("Looking for high scores in " + name + "...");
    const journal::VerifyResult v = journal::verifyJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                           10.0);
    // A run still going (its journal has no end mark and grew lately) is sent once it has ended.
    if (v.ok && !v.complete && !leftAlone(p)) return true;
    std::vector<const journal::FinishedGame*> best;
    for (const auto& g : v.games)
      if (g.enteredLocalTable) best.push_back(&g);
    if (!v.ok || best.empty()) {
      // Nothing to send. A finished journal stays so; one that may still grow, or that this
      // build could not replay (the game folder changed?), is looked at again next time.
      if (v.ok && v.complete) markSent(name, size);
      return true;
    }
    if (timeUp()) return false;
    return post(name, size, bytes, best);
  }

  // Sends the journal and reads the server's answer. False when the sending should stop.
  bool post(const std::string& name, uintmax_t size, const std::string& bytes,
            const std::vector<const journal::FinishedGame*>& best) {
    progress("Sending " + describe(*best.front()) + (best.size() > 1 ? " and more" : "") + "...");
    Reply r = request(url, &bytes, settings, loopbackHttp, cancel);
    if (r.status == 202) {
      progress("The server is checking " + describe(*best.front()) + "...");
      r = awaitOutcome(url, r, settings, loopbackHttp, cancel);
    }
    if (r.status == 0) {
      report.lines.push_back(describe(*best.front()) + ": not sent, " + r.failure + ".");
      ++report.failed;
      ranOutOfTime = r.timedOut;
      return !cancel.load();
    }
    if (readAnswer(r.status, r.body, *best.front(), report)) markSent(name, size);
    return true;
  }
};

}  // namespace

SendReport sendJournals(const fs::path& gameDir, const Settings& settings, bool loopbackHttp,
                        const ProgressFn& progress, const std::atomic<bool>& cancel) {
  SendReport report;
  const fs::path folder = gameDir / kReplaysFolder;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return report;
  const std::vector<fs::path> journals = journalsIn(folder);

  // The replays load the data files from the player's game folder, the ones the game played with.
  journal::setVerifyGameFolder(fs::absolute(gameDir, ec).string());
  const fs::path sentFile = gameDir / kSentFile;
  Sender sender{settings, loopbackHttp, progress, cancel, submissionAddress(settings.url), report, readSent(sentFile)};
  const size_t knownBefore = sender.sent.size();
  std::string error;
  if (sender.url.empty() || !isAllowedAddress(sender.url, error)) {
    report.lines.push_back("Games could not be sent: " + (error.empty() ? std::string("no address for them") : error) +
                           ".");
    ++report.failed;
    return report;
  }
  for (const fs::path& p : journals)
    if (cancel.load() || sender.timeUp() || !sender.sendJournal(p)) break;
  if (sender.changed || sender.sent.size() != knownBefore) {
    if (!writeSent(sentFile, sender.sent, error))
      report.lines.push_back("What was sent could not be noted: " + error + ".");
  }
  return report;
}

}  // namespace inet
