// The service's HTTP/1.1 front: an event-driven server on Boost.Beast and Asio. A few I/O threads
// serve every connection; a slow, idle or hostile client holds a socket and a small buffer, never
// a thread. It owns the protocol (keep-alive, limits on the head and the body, gzip bodies, HEAD,
// the answers to what cannot be parsed, closing after every refusal that leaves bytes unread),
// the timers, the per-address cap on connections waiting for a request, and the request log.
// What a request means is left to the routes (scores/server.cpp holds the service's own).
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scores::http {

struct Limits {
  size_t requestLine = 8 * 1024;             // longer: 414
  size_t head = 32 * 1024;                   // the whole head, request line and headers; larger: 431
  std::chrono::seconds requestDeadline{30};  // the whole request (head and body) must arrive by then
  std::chrono::seconds idleTimeout{5};       // a kept-alive connection with no next request is closed
  std::chrono::seconds ioTimeout{10};        // any single wait for the client, reading or writing
  std::chrono::seconds lingerTime{2};        // reading what a refused client still sends, before closing
  // Connections from one address that wait for a request (idle, or with a head not yet complete);
  // a new connection past it closes the one of them that has waited longest.
  int waitingPerAddress = 1024;
  int maxConnections = 0;  // in all; past it the longest-waiting one goes (0: from the open-file limit)
};

struct FrontOptions {
  Limits limits;
  int ioThreads = 0;          // 0: one per processor this process may use
  int blockingThreads = 128;  // routes that wait on the database or a replay run on these, made as needed
  bool log = true;            // one line per request on standard error
  std::vector<std::pair<std::string, std::string>> defaultHeaders;  // sent with every answer
  // Addresses of proxies in front (nginx): from these alone a request's X-Real-IP header is
  // taken as the client's address (Request::address), for the routes' per-address limits.
  std::vector<std::string> trustedProxies;
};

// A request as the routes see it: method, path and headers; the body once it arrived whole
// (inflated, if it came gzipped and the route takes that).
struct Request {
  std::string method;
  std::string target;  // as sent
  std::string path;    // the target without its query (and without scheme and host, if it had them)
  std::string query;
  std::string rest;     // for a route that ends in '*': what of the path stood there
  std::string address;  // the client's address (from X-Real-IP when a trusted proxy sent it)
  unsigned version = 11;
  std::string body;
  // The value of a header (the first, if sent more than once); empty if absent.
  std::string_view header(std::string_view name) const;
  const void* fields = nullptr;  // the parser's headers, which header() reads (the front sets it)
};

struct Response {
  int status = 200;
  std::string contentType;
  std::string body;
  // A body shared with others (the cached table), sent instead of body when set.
  std::shared_ptr<const std::string> shared;
  std::vector<std::pair<std::string, std::string>> headers;
  bool close = false;  // close the connection after this answer

  void header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
  void json(int code, std::string text) {
    status = code;
    contentType = "application/json";
    body = std::move(text);
  }
  std::string_view content() const { return shared ? std::string_view(*shared) : std::string_view(body); }
};

using Handler = std::function<void(const Request&, Response&)>;

struct Route {
  std::string method;  // "GET" answers HEAD too
  std::string path;    // exact, or a prefix ending in '*' (what stands there is Request::rest)
  Handler handle;
  // True when this request's answer may wait on the database or a replay: it is made on a
  // blocking thread, off the I/O threads. Absent: always made on the I/O thread.
  std::function<bool(const Request&)> blocks;
  size_t maxBody = 0;     // bytes; a larger body is 413 (before or after gzip)
  bool gzipBody = false;  // Content-Encoding: gzip is inflated for the handler
  // Looked at once the head has arrived, before the body is read: false refuses the request with
  // the answer it filled, and the connection is closed (the body is never read).
  std::function<bool(const Request&, Response&)> admit;
};

// A fixed answer for a file served from memory: its content type from its name, and a gzipped
// copy sent to clients that accept it (with Vary: Accept-Encoding).
struct StaticFile {
  std::string contentType;
  std::shared_ptr<const std::string> bytes;
  std::shared_ptr<const std::string> gzipped;  // may be empty
  std::string cacheControl = "public, max-age=300";
};
std::string contentTypeFor(std::string_view fileName);
void serveStatic(const StaticFile& file, const Request& req, Response& res);

// Inflates gzip data of at most limit bytes; 0: done, 1: larger than limit, 2: not gzip.
int gunzip(std::string_view data, size_t limit, std::string& out);

class Front {
 public:
  explicit Front(FrontOptions options);
  ~Front();
  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;
  // Routes are added before run().
  void route(Route r);
  // The answer for routes that threw (the database gone, most likely): 503 unless set.
  void onFault(std::function<void(const std::exception_ptr&, Response&)> f);
  // Binds host:port (port 0: any free one); returns the port, or -1 with the reason in error.
  int bind(const std::string& host, int port, std::string& error);
  // Serves until stop(), then lets the requests in progress finish; false if it could not run.
  bool run();
  void stop();

  struct Impl;  // in http.cpp

 private:
  std::unique_ptr<Impl> impl_;
};

// Escapes a request's text for one log line: control characters, bytes outside ASCII and the
// backslash as \xNN, so no client can forge a line or send the terminal an escape.
std::string logSafe(std::string_view text, size_t limit = 400);

}  // namespace scores::http
