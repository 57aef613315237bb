#include "scores/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <linux/futex.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

namespace scores {

namespace {

using Clock = std::chrono::steady_clock;

int millisUntil(Clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

void peerName(int fd, bool remote, std::string& ip, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if ((remote ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
              : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len)) != 0)
    return;
  char buf[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
    inet_ntop(AF_INET, &v4->sin_addr, buf, sizeof buf);
    port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &v6->sin6_addr, buf, sizeof buf);
    port = ntohs(v6->sin6_port);
  }
  ip = buf;
}

// Lets at most a given number of connection threads be at work on the CPU at once; the others
// wait their turn in the order they asked. With a thread per connection, a thousand runnable
// threads on one core would leave the kernel's scheduler to pick among them, and its round grows
// to seconds: some connections starve while others are served in microseconds. A place is held
// only while working: a thread gives it back whenever it waits on its client or the database.
// Free places cost one atomic to take and one to give back; a thread waits only when none is.
class AdmissionGate {
 public:
  explicit AdmissionGate(int places) : free_(places) {}
  void enter() {
    if (free_.fetch_sub(1, std::memory_order_acquire) > 0) return;
    Waiter self;
    {
      std::lock_guard lock(m_);
      if (handedOver_ > 0) {  // a place given back before this thread joined the line
        --handedOver_;
        return;
      }
      line_.push_back(&self);
    }
    while (self.admitted.load(std::memory_order_acquire) == 0)
      ::syscall(SYS_futex, &self.admitted, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
  }
  // True if a waiting thread took the place.
  bool leave() {
    if (free_.fetch_add(1, std::memory_order_release) >= 0) return false;
    Waiter* next = nullptr;
    {
      std::lock_guard lock(m_);
      if (line_.empty()) {
        ++handedOver_;
        return true;
      }
      next = line_.front();
      line_.pop_front();
    }
    // Each waiter sleeps on a word of its own, so only it wakes (a wake that comes after it has
    // gone finds at worst a later wait, which looks at its word again).
    next->admitted.store(1, std::memory_order_release);
    ::syscall(SYS_futex, &next->admitted, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    return true;
  }

 private:
  struct Waiter {
    std::atomic<uint32_t> admitted{0};
  };
  std::atomic<int> free_;  // places free; below zero, the threads waiting or about to
  std::mutex m_;
  std::deque<Waiter*> line_;
  int handedOver_ = 0;
};

// The place the current connection thread holds, if any: taken to work on a request, given
// back around every wait.
class Place {
 public:
  explicit Place(AdmissionGate* gate) : gate_(gate) {}
  ~Place() { release(); }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  bool held() const { return held_; }
  void take() {
    if (gate_ && !held_) gate_->enter();
    held_ = true;
  }
  // True if other threads were waiting for it.
  bool release() {
    const bool wanted = gate_ && held_ && gate_->leave();
    held_ = false;
    return wanted;
  }

 private:
  AdmissionGate* gate_;
  bool held_ = false;
};

thread_local Place* currentPlace = nullptr;

int defaultBusyThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  return 2 * std::max(1, cpus > 0 ? cpus : static_cast<int>(std::thread::hardware_concurrency()));
}

// Gives the current thread's place back for a wait that is not work (on the database, on a
// replay's outcome) and takes one again after.
class AwayFromGate {
 public:
  AwayFromGate() : place_(currentPlace && currentPlace->held() ? currentPlace : nullptr) {
    if (place_) place_->release();
  }
  ~AwayFromGate() {
    if (place_) place_->take();
  }
  AwayFromGate(const AwayFromGate&) = delete;
  AwayFromGate& operator=(const AwayFromGate&) = delete;

 private:
  Place* place_;
};

// A client connection with a deadline for the request being read: every read waits at most
// until then, so a request that has not fully arrived in time fails however slowly it drips.
// Reads and writes try the socket first and wait only when it is not ready, and an answer's head
// and body leave in one send: the output is held until the next read or the end of the request.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int fd, std::chrono::milliseconds ioTimeout, Place& place) : fd_(fd), io_(ioTimeout), place_(place) {}
  void startRequest(Clock::time_point deadline) { deadline_ = deadline; }
  bool hasBuffered() const { return at_ < size_; }
  // Reads what has arrived without waiting; false if nothing has (an ended stream counts).
  bool takeArrived() {
    if (hasBuffered()) return true;
    const ssize_t n = receive();
    if (n < 0) return errno != EAGAIN;
    at_ = 0;
    size_ = static_cast<size_t>(n);
    return true;
  }

  bool is_readable() const override { return hasBuffered() || waitFor(POLLIN, readLimit()); }
  bool is_writable() const override { return waitFor(POLLOUT, millisUntil(Clock::now() + io_)); }
  ssize_t read(char* ptr, size_t size) override {
    if (!hasBuffered()) {
      if (!flush()) return -1;
      ssize_t n = receive();
      if (n < 0 && errno == EAGAIN) {
        if (!waitFor(POLLIN, readLimit())) return -1;
        n = receive();
      }
      if (n <= 0) return n;
      at_ = 0;
      size_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, size_ - at_);
    std::memcpy(ptr, buf_ + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    if (out_.size() >= kHoldAtMost && !flush()) return -1;
    return static_cast<ssize_t>(size);
  }
  // Sends what is held; false if the client does not take it in time.
  bool flush() {
    size_t sent = 0;
    while (sent < out_.size()) {
      ssize_t n;
      do n = ::send(fd_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      while (n < 0 && errno == EINTR);
      if (n < 0 && errno == EAGAIN) {
        if (!is_writable()) break;
        continue;
      }
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    const bool all = sent == out_.size();
    out_.clear();
    if (out_.capacity() > kHoldAtMost * 2) out_.shrink_to_fit();
    return all;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { peerName(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { peerName(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  static constexpr size_t kHoldAtMost = 64 * 1024;
  ssize_t receive() {
    ssize_t n;
    do n = ::recv(fd_, buf_, sizeof buf_, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n;
  }
  int readLimit() const { return std::min(millisUntil(deadline_), static_cast<int>(io_.count())); }
  // Waits for the socket with the thread's place given back, unless it is ready at once.
  bool waitFor(short events, int ms) const {
    pollfd p{fd_, events, 0};
    const bool away = place_.held();
    if (away) {
      if (pollOnce(p, 0)) return true;
      place_.release();
    }
    const bool ready = pollOnce(p, ms);
    if (away) place_.take();
    return ready;
  }
  static bool pollOnce(pollfd& p, int ms) {
    int n;
    do n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & (p.events | POLLHUP | POLLERR));
  }

  int fd_;
  std::chrono::milliseconds io_;
  Clock::time_point deadline_ = Clock::now();
  char buf_[8192];
  size_t at_ = 0, size_ = 0;
  std::string out_;
  Place& place_;
};

// One thread per connection, made as connections come and left to end when idle, so a thousand
// kept-alive clients are served at once without a thousand threads standing by.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(int max) : max_(max) {}
  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(m_);
    jobs_.push_back(std::move(fn));
    if (idle_ > 0) {
      cv_.notify_one();
    } else if (threads_ < max_) {
      ++threads_;
      std::thread([this] { work(); }).detach();
    }
  }
  void shutdown() override {
    std::unique_lock lock(m_);
    stopping_ = true;
    cv_.notify_all();
    done_.wait(lock, [&] { return threads_ == 0; });
  }

 private:
  void work() {
    std::unique_lock lock(m_);
    for (;;) {
      if (jobs_.empty()) {
        ++idle_;
        bool woke = cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !jobs_.empty() || stopping_; });
        --idle_;
        if (!woke || jobs_.empty()) break;
      }
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
    if (--threads_ == 0) done_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_, done_;
  std::deque<std::function<void()>> jobs_;
  int max_, threads_ = 0, idle_ = 0;
  bool stopping_ = false;
};

thread_local Clock::time_point requestStart;

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(const ServerOptions& o)
      : o_(o), gate_(o.busyThreads > 0 ? o.busyThreads : defaultBusyThreads()) {
    if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  }
  ~GuardedServer() override {
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
  }
  // Wakes every connection waiting for its next request, to see that the server stops.
  void wakeIdle() {
    if (!woken_.exchange(true) && wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
  }
  // The library listens with a backlog of 5, which drops connections that arrive together.
  void widenBacklog() { ::listen(svr_sock_, 4096); }

 private:
  // The library's own flag stays up until every connection has ended.
  bool stopping() const { return woken_.load(std::memory_order_relaxed) || !is_running(); }
  bool process_and_close_socket(socket_t sock) override {
    // Head and body go out in two writes: without this the second waits for a delayed ACK.
    const int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Place place(&gate_);
    currentPlace = &place;
    DeadlineStream strm(sock, std::chrono::duration_cast<std::chrono::milliseconds>(o_.ioTimeout), place);
    bool ok = false;
    for (int count = 0;; ++count) {
      // Wait for the next request, or for the server to stop.
      const auto idleUntil = Clock::now() + (count == 0 ? o_.ioTimeout : o_.idleTimeout);
      const bool hoping = place.held();
      bool ready = strm.hasBuffered() || hoping;
      while (!ready && !stopping() && Clock::now() < idleUntil) {
        pollfd p[2] = {{sock, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int n = ::poll(p, wake_[0] >= 0 ? 2 : 1, wake_[0] >= 0 ? millisUntil(idleUntil) : 200);
        if (n < 0 && errno != EINTR) break;
        ready = n > 0 && p[0].revents != 0;
      }
      if (!ready || stopping()) break;
      place.take();
      if (hoping && !strm.takeArrived()) {  // a turn taken in the hope of a next request
        place.release();
        continue;
      }
      requestStart = Clock::now();
      strm.startRequest(requestStart + o_.requestDeadline);
      bool closed = false;
      ok = process_request(strm, false, closed, nullptr);
      ok = strm.flush() && ok;
      // The wait for the next request is not work. When others are waiting for a place, this
      // connection joins the line at once instead: a client in a closed loop has its next
      // request in by its turn, which then costs no wait on the socket (the thread is woken once
      // a request, as by the socket), and the turns go round in order instead of as the
      // scheduler picks among threads woken by their sockets.
      const bool others = place.release();
      if (!ok || closed) break;
      if (others && !stopping()) place.take();
    }
    place.release();
    currentPlace = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }
  ServerOptions o_;
  AdmissionGate gate_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> woken_{false};
};

// The time as the log shows it, made once a second per thread.
const char* nowText() {
  thread_local std::time_t shown = -1;
  thread_local char text[32] = "";
  const std::time_t t = std::time(nullptr);
  if (t != shown) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    shown = t;
  }
  return text;
}

// The request log: a request adds its line to memory, and a thread of the log's own writes
// what has gathered to standard error every few milliseconds, so no request waits on a write
// (or on another request's). A writer far behind makes requests wait rather than lose lines.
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
  void add(const char* line, size_t n) {
    std::unique_lock lock(m_);
    if (pending_.size() > kBehind) room_.wait(lock, [&] { return pending_.size() <= kBehind || stopping_; });
    pending_.append(line, n);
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
      if (pending_.empty()) return;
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
  std::thread thread_;
};

bool etagMatches(const std::string& header, const std::string& etag) {
  if (header.empty()) return false;
  if (header.find('*') != std::string::npos) return true;
  return header.find(etag) != std::string::npos || header.find("W/" + etag) != std::string::npos;
}

void json(httplib::Response& res, const Answer& a) {
  res.status = a.status;
  if (a.retryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(a.retryAfterSeconds));
  if (!a.location.empty()) res.set_header("Location", a.location);
  res.set_content(a.body, "application/json");
}

}  // namespace

struct HttpServer::Impl {
  Impl(Service& s, ServerOptions o) : service(s), options(o), http(options) {}
  Service& service;
  ServerOptions options;
  std::unique_ptr<RequestLog> log;  // outlives the server, whose requests write to it
  GuardedServer http;
};

HttpServer::HttpServer(Service& service, ServerOptions options) : impl_(std::make_unique<Impl>(service, options)) {
  auto& http = impl_->http;
  Impl* impl = impl_.get();
  const int maxThreads = options.maxThreads;
  http.new_task_queue = [maxThreads] { return new ConnectionThreads(maxThreads); };
  http.set_payload_max_length(kMaxJournalBytes);
  http.set_tcp_nodelay(true);
  http.set_default_headers({{"X-Content-Type-Options", "nosniff"}});

  http.Post("/v1/submissions", [impl](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
    Answer refusal;
    if (!impl->service.admit(req.remote_addr, refusal)) {
      res.set_header("Connection", "close");  // the body is not read
      return json(res, refusal);
    }
    std::string body;
    bool tooLarge = false;
    const bool read = reader([&](const char* data, size_t n) {
      if (body.size() + n > kMaxJournalBytes) {
        tooLarge = true;
        return false;
      }
      body.append(data, n);
      return true;
    });
    if (tooLarge || (!read && res.status == 413)) {
      res.set_header("Connection", "close");
      return json(
          res,
          Answer{413, R"j({"accepted":false,"error":"a journal may be at most 2 MB (after gzip is undone)"})j", 0, {}});
    }
    if (!read) {
      res.set_header("Connection", "close");
      return json(res, Answer{400, R"({"accepted":false,"error":"the journal did not arrive whole"})", 0, {}});
    }
    AwayFromGate away;  // stores the journal and waits for its replay
    json(res, impl->service.submit(body, req.remote_addr));
  });

  http.Get("/v1/global.dat", [impl](const httplib::Request& req, httplib::Response& res) {
    auto t = impl->service.table();
    res.set_header("ETag", t->etag);
    res.set_header("Cache-Control", "public, max-age=60");
    if (etagMatches(req.get_header_value("If-None-Match"), t->etag)) {
      res.status = 304;
      return;
    }
    res.set_content(t->file, "application/octet-stream");
  });

  http.Get("/", [impl](const httplib::Request&, httplib::Response& res) {
    auto t = impl->service.table();
    res.set_header("Cache-Control", "public, max-age=60");
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(t->page, "text/html; charset=utf-8");
  });

  http.Get("/v1/submissions/([0-9a-f]{64})", [impl](const httplib::Request& req, httplib::Response& res) {
    AwayFromGate away;  // asks the database
    json(res, impl->service.outcome(req.matches[1]));
  });

  http.Get("/v1/journals/([0-9a-f]{64})", [impl](const httplib::Request& req, httplib::Response& res) {
    auto bytes = [&] {
      AwayFromGate away;  // asks the database
      return impl->service.journal(req.matches[1]);
    }();
    if (!bytes) {
      res.status = 404;
      res.set_content(R"({"error":"no such journal"})", "application/json");
      return;
    }
    res.set_header("Cache-Control", "public, max-age=31536000, immutable");
    res.set_header("Content-Disposition", "attachment; filename=\"" + std::string(req.matches[1]) + ".qrj\"");
    res.set_content(*bytes, "application/octet-stream");
  });

  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string why = "unknown error";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "quorix-scores: %s\n", why.c_str());
    res.status = 500;
    res.set_content(R"({"error":"the server could not do that just now"})", "application/json");
  });
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* why = res.status == 404   ? "no such page"
                      : res.status == 413 ? "the request is too large"
                      : res.status == 400 ? "the request could not be understood"
                                          : "the request was refused";
    res.set_content(std::string(R"({"error":")") + why + "\"}", "application/json");
  });
  if (options.log) {
    impl->log = std::make_unique<RequestLog>();
    http.set_logger([impl](const httplib::Request& req, const httplib::Response& res) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - requestStart).count();
      char line[640];
      const int n = std::snprintf(line, sizeof line, "%s %s %s %.400s %d %zu %.1fms\n", nowText(),
                                  req.remote_addr.c_str(), req.method.c_str(), req.path.c_str(), res.status,
                                  res.body.size(), ms);
      if (n <= 0) return;
      size_t length = static_cast<size_t>(n);
      if (length >= sizeof line) {  // cut short: still one whole line
        length = sizeof line - 1;
        line[length - 1] = '\n';
      }
      impl->log->add(line, length);
    });
  }
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port, std::string& error) {
  int bound = port == 0 ? impl_->http.bind_to_any_port(host) : (impl_->http.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    error = "cannot listen on " + host + ":" + std::to_string(port);
  } else {
    impl_->http.widenBacklog();
  }
  return bound;
}

bool HttpServer::run() { return impl_->http.listen_after_bind(); }
void HttpServer::stop() {
  impl_->http.stop();
  impl_->http.wakeIdle();
}

bool parseListen(const std::string& text, std::string& host, int& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return false;
  const std::string p = text.substr(colon + 1);
  if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(p);
  return port <= 65535;
}

}  // namespace scores
