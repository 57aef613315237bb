/*
 * Serves HTTP/1.x over several event loops, one thread each. Loop 0 accepts sockets and deals them
 * out in turn; a Connection then reads a head, picks a route, reads the body, produces the answer
 * and writes it, and either starts over or lingers and closes. Handlers that may block run on a
 * separate pool and post their result back to the connection's loop, so connection state stays
 * with one thread. Deadlines are enforced by a periodic sweep rather than a timer per connection.
 * The waiting lists, the log and the stop signal are shared between threads under their own
 * mutexes.
 */
#include "scores/http.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace scores::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The lookup ignores case, as Beast's field container does. The returned view points into the
// parser's message, so it must not be kept beyond the request; a missing header and an empty one
// look the same.
std::string_view Request::header(std::string_view name) const {
  if (!fields) return {};
  const auto& f = *static_cast<const bhttp::fields*>(fields);
  const auto it = f.find(beast::string_view(name.data(), name.size()));
  if (it == f.end()) return {};
  return {it->value().data(), it->value().size()};
}

// Keeps one request on one log line: a newline comes out as \x0a. The backslash is escaped too, so
// text that already contains such a sequence cannot be mistaken for an escaped byte. The limit is
// tested before each character, so the last escape may run up to three characters past it before
// the dots are added.
std::string logSafe(std::string_view text, size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit) + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (out.size() >= limit) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7f || c == '\\') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Returns 0 for one whole gzip member, 1 when the result would exceed limit, and 2 for anything
// damaged, cut short or followed by extra bytes. Unless it returns 0, out is empty.
int gunzip(std::string_view data, size_t limit, std::string& out) {
  out.clear();
  z_stream z{};
  // In zlib's terms 15 is the largest window and the added 16 accepts the gzip wrapper alone, not
  // a zlib or raw stream.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return 2;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  char chunk[16384];
  int result = 2;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    const int r = inflate(&z, Z_NO_FLUSH);
    const size_t made = sizeof chunk - z.avail_out;
    // Tested before the append, so a small body that inflates enormously costs at most limit bytes
    // plus one chunk. A result of exactly limit bytes still passes.
    if (out.size() + made > limit) {
      result = 1;
      break;
    }
    out.append(chunk, made);
    if (r == Z_STREAM_END) {
      result = z.avail_in == 0 ? 0 : 2;  // bytes after the gzip member: not one gzip body
      break;
    }
    // Running out of input is not the end by itself, since inflate may still hold output that did
    // not fit the chunk; the loop goes on until a pass yields nothing.
    if (r != Z_OK || (z.avail_in == 0 && made == 0)) break;  // damaged, or cut short
  }
  inflateEnd(&z);
  if (result != 0) out.clear();
  return result;
}

// Compares the end of the name with regard to case, so "a.PNG" falls through to the octet-stream
// default.
std::string contentTypeFor(std::string_view name) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".ogg", "audio/ogg"},
      {".opus", "audio/ogg"},
      {".data", "application/octet-stream"},
  };
  for (const auto& [ext, type] : types) {
    const std::string_view e(ext);
    if (name.size() >= e.size() && name.substr(name.size() - e.size()) == e) return type;
  }
  return "application/octet-stream";
}

namespace {

// Walks the comma-separated list, and the first gzip entry decides. With "br, gzip;q=0.5" the
// second item has q = 0.5 and the answer is true; "gzip;q=0" gives false. A "*" entry is not taken
// as gzip.
bool acceptsGzip(std::string_view acceptEncoding) {
  // "gzip" listed, and not with q=0.
  for (size_t at = 0; at < acceptEncoding.size();) {
    size_t end = acceptEncoding.find(',', at);
    if (end == std::string_view::npos) end = acceptEncoding.size();
    std::string_view item = acceptEncoding.substr(at, end - at);
    at = end + 1;
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    const size_t semi = item.find(';');
    std::string_view coding = item.substr(0, semi);
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
    if (!beast::iequals(beast::string_view(coding.data(), coding.size()), "gzip") &&
        !beast::iequals(beast::string_view(coding.data(), coding.size()), "x-gzip"))
      continue;
    if (semi == std::string_view::npos) return true;
    std::string_view q = item.substr(semi + 1);
    while (!q.empty() && q.front() == ' ') q.remove_prefix(1);
    // A first parameter other than q does not count as a refusal.
    if (q.rfind("q=", 0) == 0) return std::strtod(std::string(q.substr(2)).c_str(), nullptr) > 0;
    return true;
  }
  return false;
}

}  // namespace

void serveStatic(const StaticFile& file, const Request& req, Response& res) {
  res.status = 200;
  res.contentType = file.contentType;
  res.header("Cache-Control", file.cacheControl);
  if (file.gzipped) {
    // Sent with the plain variant as well, because a cache must know that the choice depended on
    // Accept-Encoding before it reuses either one.
    res.header("Vary", "Accept-Encoding");
    if (acceptsGzip(req.header("Accept-Encoding"))) {
      res.header("Content-Encoding", "gzip");
      res.shared = file.gzipped;
      return;
    }
  }
  res.shared = file.bytes;
}

namespace {

const char* reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

// The time as the log shows it and as the Date header gives it, made once a second per thread.
struct Now {
  std::time_t shown = -1;
  char log[32] = "";
  char date[40] = "";
  // Formats only when the second has changed, so a busy thread reuses both strings across many
  // answers.
  void update() {
    const std::time_t t = std::time(nullptr);
    if (t == shown) return;
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(log, sizeof log, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    shown = t;
  }
};
Now& now() {
  // One instance per thread needs no lock. The reference must not be handed to another thread, and
  // its text changes at a later call.
  thread_local Now n;
  n.update();
  return n;
}

// The request log: a request adds its line to memory, and a thread of the log's own writes what
// has gathered to standard error every few milliseconds, so no request waits on a write. A writer
// far behind makes requests wait rather than lose lines.
class RequestLog {
 public:
  RequestLog() : thread_([this] { run(); }) {}
  ~RequestLog() {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;
  // Waits while more than 4 MiB is pending. Only the first line after the writer took a batch
  // signals it; later lines join that batch without the cost of another wake-up.
  void add(const std::string& line) {
    std::unique_lock lock(m_);
    if (pending_.size() > kBehind) room_.wait(lock, [&] { return pending_.size() <= kBehind || stopping_; });
    pending_ += line;
    if (!signalled_) {
      signalled_ = true;
      lock.unlock();
      ready_.notify_one();
    }
  }

 private:
  static constexpr size_t kBehind = 4u << 20;
  void run() {
    std::string out;
    std::unique_lock lock(m_);
    for (;;) {
      ready_.wait(lock, [&] { return !pending_.empty() || stopping_; });
      // Stopping alone does not end the thread: lines still pending are written first, and it
      // returns once there are none.
      if (pending_.empty()) return;
      // Takes the whole batch in one step and leaves an empty buffer behind, so the slow write
      // below happens without the lock.
      out.swap(pending_);
      signalled_ = false;
      lock.unlock();
      room_.notify_all();
      for (size_t at = 0; at < out.size();) {
        const ssize_t n = ::write(2, out.data() + at, out.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // standard error is gone: the lines are dropped, not the requests
        at += static_cast<size_t>(n);
      }
      out.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let the next lines gather
      lock.lock();
    }
  }
  std::mutex m_;
  std::condition_variable ready_, room_;
  std::string pending_;
  bool signalled_ = false, stopping_ = false;
  // Declared last because the thread starts in the constructor and uses the mutex, the conditions
  // and the flags at once; they must already exist.
  std::thread thread_;
};

// Threads for the answers that wait (on the database, on a replay): made as jobs come, up to a
// limit, past which jobs wait their turn; an idle thread ends after a while.
class BlockingThreads {
 public:
  explicit BlockingThreads(int max) : max_(std::max(1, max)) {}
  // The workers are detached, so there is nothing to join: the destructor waits for their count to
  // reach zero. Jobs still queued are run first, since a worker leaves only when it finds the
  // queue empty.
  ~BlockingThreads() {
    std::unique_lock lock(m_);
    stopping_ = true;
    cv_.notify_all();
    done_.wait(lock, [&] { return threads_ == 0; });
  }
  BlockingThreads(const BlockingThreads&) = delete;
  BlockingThreads& operator=(const BlockingThreads&) = delete;
  // Queues first, then wakes an idle thread or makes a new one. At the limit it does neither, and
  // a busy worker picks the job up when it finishes its current one.
  void add(std::function<void()> job) {
    std::lock_guard lock(m_);
    jobs_.push_back(std::move(job));
    if (idle_ > 0) {
      cv_.notify_one();
    } else if (threads_ < max_) {
      ++threads_;
      std::thread([this] { work(); }).detach();
    }
  }

 private:
  void work() {
    std::unique_lock lock(m_);
    for (;;) {
      if (jobs_.empty()) {
        ++idle_;
        const bool woke = cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !jobs_.empty() || stopping_; });
        --idle_;
        // Either ten seconds passed without work, or the pool is stopping and nothing is left to
        // do.
        if (!woke || jobs_.empty()) break;
      }
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      // Destroys the job's captures before the lock is taken again, as their destructors may do
      // work of their own.
      job = nullptr;
      lock.lock();
    }
    // Notified with the lock held, so the destructor cannot return and destroy the condition
    // before this call is over.
    if (--threads_ == 0) done_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_, done_;
  std::deque<std::function<void()>> jobs_;
  int max_, threads_ = 0, idle_ = 0;
  bool stopping_ = false;
};

int processorsOfThisProcess() {
  // The affinity mask counts the processors this process may use, which can be fewer than the
  // machine has. hardware_concurrency may report 0, hence the floor of 1.
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  return std::max(1, cpus > 0 ? cpus : static_cast<int>(std::thread::hardware_concurrency()));
}

// Raises the open-file limit to what the system allows; the connections it leaves room for.
int connectionRoom() {
  // 256 descriptors are held back from the limit and at least 64 connections are allowed: a limit
  // stuck at 1024 gives 768, one of 100 gives 64. If the limit cannot be read, 1000 is assumed.
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 1000;
  if (r.rlim_cur < r.rlim_max) {
    rlimit raised = r;
    raised.rlim_cur = std::min<rlim_t>(r.rlim_max, 1u << 20);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
  }
  // Room kept for the database, the verifiers' pipes and the log.
  return static_cast<int>(std::max<rlim_t>(64, std::min<rlim_t>(r.rlim_cur, 1u << 20) - 256));
}

class Connection;

// One I/O thread's event loop and the connections it serves (touched by that thread only).
struct Loop {
  asio::io_context ioc{1};
  asio::steady_timer sweep{ioc};
  // Weak, so the list keeps no connection alive; the shared pointers in pending handlers do that.
  // Entries whose connection is gone are removed by the sweep.
  std::vector<std::weak_ptr<Connection>> connections;
  std::thread thread;
};

// Connections waiting for a request, oldest first, per address and in all: the ones a new
// connection pushes out when its address, or the server, is at its cap.
struct Waiting {
  using List = std::list<std::weak_ptr<Connection>>;
  // Needed because connections of different loops enter and leave the same lists.
  std::mutex m;
  std::unordered_map<std::string, List> byAddress;
  List all;
};

}  // namespace

// The state shared by the loops. Options, routes and fixed headers are read without a lock while
// serving, so they have to be complete before run() starts the threads.
struct Front::Impl {
  // Reads the thread count from options, not from o, which has been moved from by then; this
  // relies on options being declared before blocking.
  explicit Impl(FrontOptions o) : options(std::move(o)), blocking(options.blockingThreads) {
    if (options.ioThreads <= 0) options.ioThreads = processorsOfThisProcess();
    // connectionRoom is called either way, because raising the open-file limit is wanted even when
    // the cap is configured.
    if (options.limits.maxConnections <= 0)
      options.limits.maxConnections = connectionRoom();
    else
      connectionRoom();
    maxBody = 0;
    for (int i = 0; i < options.ioThreads; ++i) loops.push_back(std::make_unique<Loop>());
    for (const auto& [name, value] : options.defaultHeaders) fixedHeaders += name + ": " + value + "\r\n";
    if (options.log) log = std::make_unique<RequestLog>();
  }
  FrontOptions options;
  std::vector<Route> routes;
  size_t maxBody;
  std::string fixedHeaders;
  std::function<void(const std::exception_ptr&, Response&)> fault;
  std::unique_ptr<RequestLog> log;
  BlockingThreads blocking;
  Waiting waiting;
  // Counts a connection from its constructor to its destructor, so it includes ones already closed
  // but still held by a handler.
  std::atomic<int> open{0};
  std::atomic<bool> stopping{false};
  std::mutex stopMutex;
  std::condition_variable stopCv;
  std::atomic<size_t> nextLoop{0};
  // Last: destroyed first, with every connection and handler still in them.
  std::vector<std::unique_ptr<Loop>> loops;
  // These two use loop 0's context, so they stand after loops and are destroyed before it.
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> acceptPause;

  void accept();
  void serve(Loop& loop, asio::ip::tcp::socket socket);
  void startSweep(Loop& loop);
  void connectionEnded() {
    // fetch_sub returns the old value, so 1 means this was the last one. Notifying under stopMutex
    // keeps run() from missing the signal between its test and its wait.
    if (open.fetch_sub(1) == 1 && stopping) {
      std::lock_guard lock(stopMutex);
      stopCv.notify_all();
    }
  }
};

namespace {

// One client socket and its requests, one after another. Each pending operation holds a shared
// pointer to it, so it lives until the last callback has run. Apart from produce(), which may run
// on a pool thread, and the waiting-list fields, its state belongs to its loop's thread. Callbacks
// may still arrive after close(), which is why they test for Closed first.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Front::Impl& front, Loop& loop, tcp::socket socket)
      : front_(front), loop_(loop), socket_(std::move(socket)), limits_(front.options.limits) {
    front_.open.fetch_add(1);
    boost::system::error_code ec;
    const auto peer = socket_.remote_endpoint(ec);
    if (!ec) {
      auto a = peer.address();
      // An IPv4 client seen through an IPv6 socket is written in IPv4 form, so it matches the
      // proxy list and falls under the same address count either way.
      if (a.is_v6() && a.to_v6().is_v4_mapped()) a = a.to_v6().to_v4();
      address_ = a.to_string();
    }
    const auto& trusted = front_.options.trustedProxies;
    trustedProxy_ = std::find(trusted.begin(), trusted.end(), address_) != trusted.end();
  }
  ~Connection() {
    // Must come before connectionEnded, which may let run() proceed to shut the loops down.
    leaveWaiting();
    front_.connectionEnded();
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void start() {
    // Done here rather than in the constructor, where no shared pointer exists yet; and start() is
    // posted to the loop's thread, which owns this list.
    loop_.connections.push_back(weak_from_this());
    if (front_.stopping) return close();
    // Before nextRequest, so the newcomer is not itself among the candidates to push out.
    makeRoom();
    nextRequest();
  }

  // Called by the loop's sweep.
  void sweep(Clock::time_point now) {
    if (state_ == State::Closed) return;
    // While stopping, a connection with no byte of a request is closed at once; one in the middle
    // of a request may finish it, within its deadline.
    if (now >= deadline_ || (front_.stopping && state_ == State::Head && !bytesOfRequest_)) close();
  }
  // Pushed out by a newer connection from the same address (or the server at its cap): only if
  // still waiting for its request when the loop gets to it.
  void evict() {
    if (state_ == State::Head) close();
  }

 private:
  // The usual path is Head, Body if one follows, Handling, Writing and back to Head; an answer
  // that ends the connection leads through Lingering to Closed.
  enum class State { Head, Body, Handling, Writing, Lingering, Closed };

  // Closing the socket makes the pending read or write call back with an error; that callback sees
  // Closed and lets go of its reference.
  void close() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    leaveWaiting();
    boost::system::error_code ec;
    socket_.close(ec);
  }

  // ---- the wait for a request, and who waits longest ----

  void makeRoom() {
    // Stands outside the locked block on purpose: dropping a last reference runs the destructor,
    // which takes the same mutex and would deadlock.
    std::vector<std::shared_ptr<Connection>> out;
    {
      std::lock_guard lock(front_.waiting.m);
      // Looked up afresh each time: taking the last one out drops the address's list.
      for (auto it = front_.waiting.byAddress.find(address_);
           it != front_.waiting.byAddress.end() && static_cast<int>(it->second.size()) >= limits_.waitingPerAddress;
           it = front_.waiting.byAddress.find(address_))
        if (auto c = takeOldest(it->second))
          out.push_back(std::move(c));
        else
          break;
      // The ones already picked still count in open until they are gone, so they are allowed for.
      // With a cap of 100 and 102 open, two are taken: 102 > 100, 102 > 101, then 102 > 102 stops.
      while (front_.open.load() > limits_.maxConnections + static_cast<int>(out.size()) && !front_.waiting.all.empty())
        if (auto c = takeOldest(front_.waiting.all))
          out.push_back(std::move(c));
        else
          break;
    }
    for (auto& c : out) {
      auto& exec = c->loop_.ioc;
      // Posted to the victim's own loop, since its state may not be touched from here. It may have
      // received a request meanwhile, and evict() then leaves it alone.
      asio::post(exec, [c = std::move(c)] { c->evict(); });
    }
  }
  // Under the lock: the oldest waiting connection of a list, out of both lists.
  // A connection that has ended but not yet taken itself out is skipped (it does so itself).
  std::shared_ptr<Connection> takeOldest(Waiting::List& list) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      auto c = it->lock();
      if (!c) continue;
      // Erases the list node that it points to, and possibly the whole list, so nothing may use
      // either afterwards.
      c->unlinkWaiting();
      return c;
    }
    return nullptr;
  }
  void unlinkWaiting() {  // under the lock
    if (!waiting_) return;
    auto found = front_.waiting.byAddress.find(address_);
    if (found != front_.waiting.byAddress.end()) {
      found->second.erase(inAddress_);
      // Empty lists are dropped so the map does not grow with every address ever seen.
      if (found->second.empty()) front_.waiting.byAddress.erase(found);
    }
    front_.waiting.all.erase(inAll_);
    waiting_ = false;
  }
  void enterWaiting() {
    std::lock_guard lock(front_.waiting.m);
    if (waiting_) return;
    auto& mine = front_.waiting.byAddress[address_];
    // Appending keeps the oldest at the front. List iterators stay valid while other entries come
    // and go, so a connection can later remove itself without a search.
    inAddress_ = mine.insert(mine.end(), weak_from_this());
    inAll_ = front_.waiting.all.insert(front_.waiting.all.end(), weak_from_this());
    waiting_ = true;
  }
  void leaveWaiting() {
    std::lock_guard lock(front_.waiting.m);
    unlinkWaiting();
  }

  // ---- reading the head ----

  void nextRequest() {
    // Starts a request from scratch, both for a new connection and after a kept-alive answer. The
    // buffer is not cleared: it may already hold the start of a pipelined request.
    state_ = State::Head;
    if (buffer_.capacity() > 16 * 1024 && buffer_.size() < 1024) buffer_.shrink_to_fit();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.head));
    // The route is not known yet, so the largest limit of the routes applies; headArrived narrows
    // it to the chosen route's.
    parser_->body_limit(front_.maxBody);
    request_ = Request{};
    response_ = Response{};
    // Bytes left over from the previous read already belong to this request, so its clock starts
    // now instead of the idle wait.
    bytesOfRequest_ = buffer_.size() > 0;
    if (bytesOfRequest_) began();
    deadline_ = bytesOfRequest_ ? readDeadline()
                                : Clock::now() + (served_ == 0 ? limits_.ioTimeout : limits_.idleTimeout);
    enterWaiting();
    parseHead();
  }
  void began() {
    started_ = Clock::now();
    requestEnds_ = started_ + limits_.requestDeadline;
  }
  // Each read earns another ioTimeout but never passes the request's overall end. With ioTimeout
  // at 10 s and requestDeadline at 30 s, a read 25 s in leaves 5 s, so trickling bytes cannot hold
  // a connection open for good.
  Clock::time_point readDeadline() const { return std::min(requestEnds_, Clock::now() + limits_.ioTimeout); }

  void parseHead() {
    // Feeds the parser what is buffered and consumes what it used. Once the head is whole it stops
    // there, and any body bytes stay in the buffer for parseBody.
    beast::error_code ec;
    if (buffer_.size() > 0) {
      const size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
    } else {
      ec = bhttp::error::need_more;
    }
    if (ec == bhttp::error::need_more) return readHead();
    if (ec) return refuseUnparsed(ec);
    if (parser_->is_header_done()) return headArrived();
    parseHead();  // the parser took some and wants to go on (it does not, for a head)
  }
  void readHead() {
    // Reads grow with what has arrived but stop at 1024 bytes past the head limit. With a limit of
    // 8192, an empty buffer asks for 1024, one holding 4096 asks for 4096, and one holding 8192
    // for 1024 again.
    const size_t room = std::min<size_t>(std::max<size_t>(1024, buffer_.size()), limits_.head + 1024 - buffer_.size());
    if (room == 0) return refuseUnparsed(bhttp::error::header_limit);
    socket_.async_read_some(buffer_.prepare(room),
                            [self = shared_from_this()](beast::error_code ec, size_t n) { self->headRead(ec, n); });
  }
  void headRead(beast::error_code ec, size_t n) {
    if (state_ == State::Closed) return;
    if (ec) return close();  // gone, or its time is up (an unanswered half head is not worth an answer)
    buffer_.commit(n);
    // The first byte starts the request's clock; time spent idle before it does not count.
    if (!bytesOfRequest_) {
      bytesOfRequest_ = true;
      began();
    }
    deadline_ = readDeadline();
    parseHead();
  }

  // What cannot be parsed gets its answer, and the connection closes: what follows it in the
  // stream cannot be trusted to start a request.
  void refuseUnparsed(beast::error_code ec) {
    if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) {
      // The parser takes the request line as soon as it is whole: if it has not, the line is
      // what is too long.
      return parser_->get().target().empty() ? refuse(414, "the request line is too long")
                                             : refuse(431, "the request's head is too large");
    }
    if (ec == bhttp::error::body_limit) return refuse(413, "the request's body is too large");
    // Tells a well-formed but unsupported version from plain nonsense. For a line ending in "
    // HTTP/2.0", those nine characters put a digit at v + 6, a dot at v + 7 and a digit at v + 8,
    // so the answer is 505; other shapes fall through to 400.
    if (ec == bhttp::error::bad_version) {
      const auto data = buffer_.data();
      const std::string_view seen(static_cast<const char*>(data.data()), std::min<size_t>(data.size(), 8192));
      const size_t line = seen.find("\r\n");
      const std::string_view first = seen.substr(0, line);
      const size_t v = first.rfind(" HTTP/");
      if (v != std::string_view::npos && first.size() == v + 9 &&
          std::isdigit(static_cast<unsigned char>(first[v + 6])) && first[v + 7] == '.' &&
          std::isdigit(static_cast<unsigned char>(first[v + 8])))
        return refuse(505, "this server speaks HTTP versions 1.0 and 1.1");
    }
    refuse(400, "the request could not be understood");
  }

  // Drops whatever answer was begun and closes after sending. The reason goes into the JSON text
  // unescaped, so it must not contain quotes or backslashes.
  void refuse(int status, const char* why) {
    fillRequestLine();
    response_ = Response{};
    response_.json(status, std::string(R"({"error":")") + why + "\"}");
    response_.close = true;
    respond();
  }

  // What the parser has of the request line (all of it once the head is in).
  void fillRequestLine() {
    // Does nothing once the method is set, so a refusal later in the request does not overwrite
    // the client address taken from the proxy's header.
    if (!parser_ || !request_.method.empty()) return;
    const auto& m = parser_->get();
    request_.method = std::string(m.method_string());
    request_.target = std::string(m.target());
    request_.version = m.version();
    request_.address = address_;
  }

  void headArrived() {
    // From here the connection has a request, so it may no longer be pushed out as waiting.
    leaveWaiting();
    const auto& m = parser_->get();
    fillRequestLine();
    // Points into the parser's message and holds until nextRequest replaces the parser.
    request_.fields = static_cast<const bhttp::fields*>(&m);
    if (trustedProxy_) takeRealAddress();
    keepAlive_ = m.keep_alive();
    if (request_.target.size() > limits_.requestLine) return refuse(414, "the request line is too long");
    // Version 11 stands for HTTP/1.1, which requires the header; a 1.0 request may leave it out,
    // but two are refused for both.
    const size_t hosts = m.count(bhttp::field::host);
    if (hosts > 1 || (hosts == 0 && m.version() >= 11)) return refuse(400, "a request needs one Host header");
    // One length, said once: a request whose length two parties could read differently is not served.
    if (m.count(bhttp::field::content_length) > 1 ||
        m[bhttp::field::content_length].find(',') != beast::string_view::npos)
      return refuse(400, "the request says its length more than once");
    if (m.count(bhttp::field::transfer_encoding) > 0 && (m.version() < 11 || !parser_->chunked()))
      return refuse(400, "a request's only transfer coding may be chunked");
    if (!splitTarget()) return refuse(400, "the request's target is not a path");

    // Routes are tried in the order they were added and the first with a fitting path and method
    // wins, so a specific path has to be added before a wildcard covering it. Methods passed on
    // the way are gathered for the 405 answer: routes for GET and POST give "GET, HEAD, POST".
    route_ = nullptr;
    const Route* samePath = nullptr;
    std::string allowed;
    for (const Route& r : front_.routes) {
      if (!matches(r)) continue;
      samePath = &r;
      allowed += (allowed.empty() ? "" : ", ") + r.method + (r.method == "GET" ? ", HEAD" : "");
      if (r.method == request_.method || (r.method == "GET" && request_.method == "HEAD")) {
        route_ = &r;
        break;
      }
    }
    // When an answer goes out before the body was read, the connection has to close; otherwise the
    // body's bytes would be parsed as the next request.
    const bool bodyFollows = !parser_->is_done();
    if (!route_) {
      response_.json(samePath ? 405 : 404,
                     samePath ? R"({"error":"that method is not served here"})" : R"({"error":"no such page"})");
      if (samePath) response_.header("Allow", allowed);
      response_.close = bodyFollows;
      return respond();
    }
    request_.rest = restOf(*route_);
    if (bodyFollows) {
      if (route_->maxBody == 0) return refuse(413, "this request takes no body");
      // A declared length is refused before anything is read. A chunked body declares none, so the
      // parser's limit set below catches it as it arrives.
      if (const auto length = parser_->content_length(); length && *length > route_->maxBody)
        return refuse(413, "the request's body is too large");
      parser_->body_limit(route_->maxBody);
    }
    const std::string_view encoding = request_.header("Content-Encoding");
    if (!encoding.empty() && !beast::iequals(beast::string_view(encoding.data(), encoding.size()), "identity")) {
      gzipped_ = route_->gzipBody && (beast::iequals(beast::string_view(encoding.data(), encoding.size()), "gzip") ||
                                      beast::iequals(beast::string_view(encoding.data(), encoding.size()), "x-gzip"));
      if (!gzipped_) {
        response_.json(415, R"({"error":"the body's Content-Encoding is not one taken here; gzip is"})");
        response_.close = bodyFollows;
        return respond();
      }
    } else {
      gzipped_ = false;
    }
    // Asked while the body is still unread, so a request can be turned away cheaply; on false, the
    // answer is what admit put into response_.
    if (route_->admit && !route_->admit(request_, response_)) {
      response_.close = bodyFollows;  // its body is never read
      return respond();
    }
    if (!bodyFollows) return handle();
    state_ = State::Body;
    deadline_ = readDeadline();
    if (m.version() >= 11 && beast::iequals(m[bhttp::field::expect], "100-continue")) {
      // Static because the write finishes after this function has returned. The client may be
      // holding its body back until it sees these bytes.
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      state_ = State::Writing;
      asio::async_write(socket_, asio::buffer(kContinue), [self = shared_from_this()](beast::error_code ec, size_t) {
        if (self->state_ == State::Closed) return;
        if (ec) return self->close();
        self->state_ = State::Body;
        self->deadline_ = self->readDeadline();
        self->parseBody();
      });
      return;
    }
    parseBody();
  }

  // The address a trusted proxy says the client has, if it is one.
  void takeRealAddress() {
    // Consulted only for a peer listed as a proxy. A missing or malformed value keeps the socket's
    // address. Only request_.address changes; the waiting lists and the log go on using address_,
    // the proxy's own.
    const std::string_view real = request_.header("X-Real-IP");
    boost::system::error_code ec;
    auto a = asio::ip::make_address(std::string(real), ec);
    if (ec) return;
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = a.to_v6().to_v4();
    request_.address = a.to_string();
  }

  bool splitTarget() {
    // Splits at the first '?': "/scores?top=10" gives path "/scores" and query "top=10". Nothing
    // is percent-decoded, so routes compare the path as it was sent. An absolute target with
    // nothing after its host becomes "/".
    std::string_view t = request_.target;
    if (t.rfind("http://", 0) == 0 || t.rfind("https://", 0) == 0) {  // the absolute form
      const size_t authority = t.find("//") + 2;
      const size_t slash = t.find_first_of("/?", authority);
      t = slash == std::string_view::npos ? std::string_view("/") : t.substr(slash);
      if (t.front() == '?') return false;
    }
    if (t.empty() || t.front() != '/') return false;
    const size_t q = t.find('?');
    request_.path = std::string(t.substr(0, q));
    if (q != std::string_view::npos) request_.query = std::string(t.substr(q + 1));
    return true;
  }
  bool matches(const Route& r) const {
    const std::string& p = r.path;
    if (!p.empty() && p.back() == '*')
      return request_.path.size() >= p.size() - 1 && request_.path.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0;
    return request_.path == p;
  }
  std::string restOf(const Route& r) const {
    return r.path.empty() || r.path.back() != '*' ? std::string() : request_.path.substr(r.path.size() - 1);
  }

  // ---- the body ----

  void parseBody() {
    beast::error_code ec;
    // One put may take just part of the buffer, as with chunks, so it is repeated. Bytes beyond
    // the end of the body stay for the next request.
    while (buffer_.size() > 0 && !parser_->is_done()) {
      const size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      // Not a failure, merely the signal to read more, so it is cleared before the checks below.
      if (ec == bhttp::error::need_more) {
        ec = {};
        break;
      }
      if (ec) break;
    }
    if (ec == bhttp::error::body_limit) return refuse(413, "the request's body is too large");
    if (ec) return refuse(400, "the request's body could not be understood");
    if (parser_->is_done()) return handle();
    const size_t room = 64 * 1024;
    socket_.async_read_some(buffer_.prepare(room),
                            [self = shared_from_this()](beast::error_code ec, size_t n) { self->bodyRead(ec, n); });
  }
  void bodyRead(beast::error_code ec, size_t n) {
    if (state_ == State::Closed) return;
    // The client has finished sending but may still be listening, so it gets an answer; after
    // other errors the socket is simply closed.
    if (ec == asio::error::eof) return refuse(400, "the request's body did not arrive whole");
    if (ec) return close();
    buffer_.commit(n);
    deadline_ = readDeadline();
    parseBody();
  }

  // ---- the answer ----

  void handle() {
    request_.body = std::move(parser_->get().body());
    state_ = State::Handling;
    // The sweep must not close the connection while the handler works, however long it takes;
    // respond() sets a deadline again.
    deadline_ = Clock::time_point::max();
    // Asked before produce() inflates anything, so blocks sees a gzip body still compressed.
    if (route_->blocks && route_->blocks(request_)) {
      auto& exec = loop_.ioc;
      front_.blocking.add([self = shared_from_this(), &exec]() mutable {
        self->produce();
        // The reference moves on to the loop, so the worker keeps none and the connection is not
        // destroyed on the pool's thread. exec was captured separately because self is empty after
        // the move.
        asio::post(exec, [self = std::move(self)] { self->respond(); });
      });
      return;
    }
    produce();
    respond();
  }
  // The route's answer (on whichever thread runs it).
  void produce() {
    // Inflating here rather than on arrival puts the work on the pool for routes that block. The
    // route's body limit applies a second time, now to the inflated size.
    if (gzipped_) {
      std::string inflated;
      const int r = gunzip(request_.body, route_->maxBody, inflated);
      if (r != 0) {
        response_.json(r == 1 ? 413 : 400, r == 1 ? R"({"error":"the request's body is too large once inflated"})"
                                                  : R"({"error":"the request's body is not gzip"})");
        return;
      }
      request_.body = std::move(inflated);
    }
    try {
      route_->handle(request_, response_);
    } catch (...) {
      // The handler may have filled in part of an answer before it threw; none of that may reach
      // the client.
      response_ = Response{};
      if (front_.fault) {
        front_.fault(std::current_exception(), response_);
      } else {
        response_.json(503, R"({"error":"the service cannot do that just now; try again later"})");
        response_.header("Retry-After", "30");
      }
    }
  }

  void respond() {
    // The connection may have been closed before the answer came back, for instance at the end of
    // a pool job.
    if (state_ == State::Closed) return;
    const bool closeAfter = response_.close || !keepAlive_ || front_.stopping;
    const bool head = request_.method == "HEAD";
    const int status = response_.status;
    // 204 and 304 carry no body, so the type and length lines are left out for them as well.
    const std::string_view body = status == 304 || status == 204 ? std::string_view() : response_.content();
    Now& n = now();
    // A member rather than a local, because the asynchronous write reads it until written() is
    // called; the same goes for response_, which must stay unchanged until then.
    head_.clear();
    head_ += "HTTP/1.1 ";
    head_ += std::to_string(status);
    head_ += ' ';
    head_ += reason(status);
    head_ += "\r\nDate: ";
    head_ += n.date;
    head_ += "\r\n";
    head_ += front_.fixedHeaders;
    if (!response_.contentType.empty() && status != 304 && status != 204) {
      head_ += "Content-Type: ";
      head_ += response_.contentType;
      head_ += "\r\n";
    }
    for (const auto& [name, value] : response_.headers) {
      head_ += name;
      head_ += ": ";
      head_ += value;
      head_ += "\r\n";
    }
    if (status != 304 && status != 204) {
      // For HEAD this is still the length a GET would have, although no body is sent.
      head_ += "Content-Length: ";
      head_ += std::to_string(body.size());
      head_ += "\r\n";
    }
    // HTTP/1.0 closes by default, so a connection kept open has to be announced; in 1.1 that is
    // the default.
    if (closeAfter)
      head_ += "Connection: close\r\n";
    else if (request_.version < 11)
      head_ += "Connection: keep-alive\r\n";
    head_ += "\r\n";
    // Logged before the write, so the time shown ends when the answer is ready, not when it has
    // been delivered.
    if (front_.log) logLine(n, status, head ? 0 : body.size());
    closeAfter_ = closeAfter;
    state_ = State::Writing;
    deadline_ = Clock::now() + limits_.ioTimeout;
    std::array<asio::const_buffer, 2> out{asio::buffer(head_), asio::buffer(head ? std::string_view() : body)};
    asio::async_write(socket_, out, [self = shared_from_this()](beast::error_code ec, size_t) { self->written(ec); });
  }
  void written(beast::error_code ec) {
    if (state_ == State::Closed) return;
    if (ec) return close();
    ++served_;
    // Otherwise the next request starts on the same socket, and with served_ above zero it gets
    // the idle timeout for its first byte.
    if (closeAfter_) return linger();
    nextRequest();
  }

  void logLine(Now& n, int status, size_t bytes) {
    if (request_.method.empty()) fillRequestLine();
    const auto since = bytesOfRequest_ ? Clock::now() - started_ : Clock::duration::zero();
    char tail[96];
    std::snprintf(tail, sizeof tail, " %d %zu %.1fms\n", status, bytes,
                  std::chrono::duration<double, std::milli>(since).count());
    std::string line;
    line.reserve(96 + request_.target.size());
    line += n.log;
    line += ' ';
    line += address_;
    line += ' ';
    line += request_.method.empty() ? "-" : logSafe(request_.method, 32);
    line += ' ';
    line += request_.target.empty() ? "-" : logSafe(request_.target);
    line += tail;
    front_.log->add(line);
  }

  // After an answer that closes the connection: no more is sent, and what the client still
  // sends is read and dropped for a little while, so the answer reaches it instead of a reset.
  void linger() {
    state_ = State::Lingering;
    leaveWaiting();
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    lingerEnds_ = Clock::now() + limits_.lingerTime;
    drain();
  }
  void drain() {
    // Every read gets up to half a second, and the whole wait ends at lingerEnds_; the sweep does
    // the closing when either runs out.
    deadline_ = std::min(lingerEnds_, Clock::now() + std::chrono::milliseconds(500));
    buffer_.clear();
    if (buffer_.capacity() > 16 * 1024) buffer_.shrink_to_fit();
    socket_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (self->state_ == State::Closed) return;
      if (ec) return self->close();
      self->drain();
    });
  }

  Front::Impl& front_;
  Loop& loop_;
  tcp::socket socket_;
  const Limits& limits_;
  std::string address_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  Request request_;
  Response response_;
  const Route* route_ = nullptr;
  std::string head_;
  State state_ = State::Head;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point started_, requestEnds_, lingerEnds_;
  bool bytesOfRequest_ = false, keepAlive_ = true, closeAfter_ = false, gzipped_ = false;
  int served_ = 0;
  bool trustedProxy_ = false;
  // Tells whether the two iterators below are valid; they may be used only while this is true.
  bool waiting_ = false;  // under front_.waiting.m
  Waiting::List::iterator inAddress_, inAll_;
};

}  // namespace

void Front::Impl::accept() {
  // Deals sockets out in turn: with four loops the numbers 0, 1, 2, 3, 4 go to loops 0, 1, 2, 3,
  // 0. The callback itself runs on loop 0, where the acceptor lives.
  Loop& target = *loops[nextLoop.fetch_add(1) % loops.size()];
  acceptor->async_accept(target.ioc, [this, &target](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: wait a little instead of spinning on the error.
      acceptPause->expires_after(std::chrono::milliseconds(100));
      acceptPause->async_wait([this](beast::error_code e) {
        if (!e && acceptor->is_open()) accept();
      });
      return;
    }
    serve(target, std::move(socket));
    // Every connection already waiting is taken now, not one per round of the loop: else, with
    // a thousand arriving at once, the last would wait a thousand rounds for its first answer.
    for (int i = 0; i < 1024; ++i) {
      Loop& next = *loops[nextLoop.fetch_add(1) % loops.size()];
      tcp::socket more(next.ioc);
      // Relies on the non-blocking mode set in bind(): with nobody waiting it fails at once and
      // ends the loop, where a blocking accept would stall loop 0 and its connections. The bound
      // of 1024 lets other work on that loop have its turn.
      acceptor->accept(more, ec);
      if (ec) break;
      serve(next, std::move(more));
    }
    accept();
  });
}

void Front::Impl::serve(Loop& loop, tcp::socket socket) {
  boost::system::error_code ignored;
  // Small answers go out at once instead of waiting for more data to join them.
  socket.set_option(tcp::no_delay(true), ignored);
  auto c = std::make_shared<Connection>(*this, loop, std::move(socket));
  // Hands over to the thread that owns the connection; the posted function holds the sole
  // reference until start() begins a read.
  asio::post(loop.ioc, [c = std::move(c)] { c->start(); });
}

void Front::Impl::startSweep(Loop& loop) {
  // Runs every 100 ms and arms itself again, so a deadline is kept to within about that much. The
  // pending timer also gives the loop work, without which its run() would return.
  loop.sweep.expires_after(std::chrono::milliseconds(100));
  loop.sweep.async_wait([this, &loop](beast::error_code ec) {
    if (ec) return;
    const auto t = Clock::now();
    auto& list = loop.connections;
    // Closes the gaps left by ended connections in the same pass: of a live, an ended and a live
    // entry, the third moves to index 1 and the list shrinks to 2.
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      auto c = list[i].lock();
      if (!c) continue;
      c->sweep(t);
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    }
    list.resize(kept);
    startSweep(loop);
  });
}

Front::Front(FrontOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Front::~Front() {
  stop();
  for (auto& l : impl_->loops) {
    l->ioc.stop();
    // Threads are joinable here only if run() did not already join them.
    if (l->thread.joinable()) l->thread.join();
  }
}

void Front::route(Route r) {
  // Routes have to be added before run(): connections read the vector without a lock and keep
  // pointers into it, which growth would invalidate.
  impl_->maxBody = std::max(impl_->maxBody, r.maxBody);
  impl_->routes.push_back(std::move(r));
}

void Front::onFault(std::function<void(const std::exception_ptr&, Response&)> f) { impl_->fault = std::move(f); }

// Returns the port actually bound, which matters for port 0, where the system picks one, or -1
// with the reason in error.
int Front::bind(const std::string& host, int port, std::string& error) {
  boost::system::error_code ec;
  Impl& i = *impl_;
  auto address = asio::ip::make_address(host, ec);
  if (ec) {  // a name: its first address
    tcp::resolver resolver(i.loops[0]->ioc);
    const auto found = resolver.resolve(host, std::to_string(port), ec);
    if (ec || found.empty()) {
      error = "cannot listen on " + host + ":" + std::to_string(port) + " (" +
              (ec ? ec.message() : std::string("no address")) + ")";
      return -1;
    }
    address = found.begin()->endpoint().address();
  }
  i.acceptor.emplace(i.loops[0]->ioc);
  i.acceptPause.emplace(i.loops[0]->ioc);
  const tcp::endpoint at(address, static_cast<unsigned short>(port));
  i.acceptor->open(at.protocol(), ec);
  // Each step runs only if the one before succeeded, so ec still holds the first failure when it
  // is reported.
  if (!ec) i.acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) i.acceptor->bind(at, ec);
  if (!ec) i.acceptor->listen(4096, ec);
  if (!ec) i.acceptor->non_blocking(true, ec);
  if (ec) {
    error = "cannot listen on " + host + ":" + std::to_string(port) + " (" + ec.message() + ")";
    i.acceptor.reset();
    return -1;
  }
  return i.acceptor->local_endpoint().port();
}

bool Front::run() {
  Impl& i = *impl_;
  // False means bind() has not succeeded. Otherwise the call blocks until stop() was called and
  // the last connection is gone.
  if (!i.acceptor) return false;
  if (!i.stopping) asio::post(i.loops[0]->ioc, [&i] { i.accept(); });
  for (auto& l : i.loops) {
    // Armed before the thread exists, so the timer is not touched from two threads and the loop
    // has work from the start.
    i.startSweep(*l);
    l->thread = std::thread([&l] { l->ioc.run(); });
  }
  {
    std::unique_lock lock(i.stopMutex);
    i.stopCv.wait(lock, [&] { return i.stopping && i.open == 0; });
  }
  for (auto& l : i.loops) {
    // Posted so the timer is cancelled on its own loop's thread; the join below makes sure that
    // has finished before the next loop is dealt with.
    asio::post(l->ioc, [&l] {
      boost::system::error_code ec;
      l->sweep.cancel(ec);
      l->ioc.stop();
    });
    l->thread.join();
  }
  return true;
}

void Front::stop() {
  Impl& i = *impl_;
  {
    std::lock_guard lock(i.stopMutex);
    // A second call returns here. The flag changes under the mutex, so run() either sees it in its
    // test or is already waiting when the notify comes.
    if (i.stopping.exchange(true)) return;
    i.stopCv.notify_all();
  }
  // Returns without waiting. The acceptor and its pause timer belong to loop 0, so they are closed
  // there, and requests under way go on until run() sees none left.
  if (i.acceptor)
    asio::post(i.loops[0]->ioc, [&i] {
      boost::system::error_code ec;
      i.acceptor->close(ec);
      i.acceptPause->cancel(ec);
    });
}

}  // namespace scores::http
