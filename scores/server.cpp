#include "scores/server.h"

#include <cstdio>

namespace scores {

namespace {

// How soon a client is asked to come back when the service itself failed (its database away).
constexpr int kFaultRetrySeconds = 60;

bool etagMatches(std::string_view header, const std::string& etag) {
  if (header.empty()) return false;
  if (header.find('*') != std::string_view::npos) return true;
  return header.find(etag) != std::string_view::npos;
}

void answer(http::Response& res, const Answer& a) {
  res.json(a.status, a.body);
  if (a.retryAfterSeconds > 0) res.header("Retry-After", std::to_string(a.retryAfterSeconds));
  if (!a.location.empty()) res.header("Location", a.location);
}

bool isHash(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

const char* const kNoSuchPage = R"({"error":"no such page"})";

}  // namespace

struct HttpServer::Impl {
  Impl(Service& s, const ServerOptions& o) : service(s), front(frontOptions(o)) {
    front.route({"POST", "/v1/submissions", [this](const auto& q, auto& r) { submit(q, r); }, always, kMaxJournalBytes,
                 true, [this](const auto& q, auto& r) { return admitSubmission(q, r); }});
    front.route({"GET", "/v1/submissions/*", [this](const auto& q, auto& r) { outcome(q, r); }, always, 0, false, {}});
    front.route({"GET", "/v1/journals/*", [this](const auto& q, auto& r) { journal(q, r); }, always, 0, false, {}});
    front.route(
        {"GET", "/v1/global.dat", [this](const auto& q, auto& r) { tableFile(q, r); }, tableBlocks(), 0, false, {}});
    front.route({"GET", "/", [this](const auto& q, auto& r) { tablePage(q, r); }, tableBlocks(), 0, false, {}});
    front.onFault([](const std::exception_ptr& e, http::Response& res) { fault(e, res); });
  }

  static http::FrontOptions frontOptions(const ServerOptions& o) {
    http::FrontOptions f;
    f.limits.requestDeadline = o.requestDeadline;
    f.limits.idleTimeout = o.idleTimeout;
    f.limits.ioTimeout = o.ioTimeout;
    f.limits.waitingPerAddress = o.waitingPerAddress;
    f.ioThreads = o.ioThreads;
    f.log = o.log;
    f.trustedProxies = o.trustedProxies;
    f.defaultHeaders = {{"X-Content-Type-Options", "nosniff"}};
    return f;
  }
  static bool always(const http::Request&) { return true; }
  // The table is served from memory; only when it must be rebuilt does it wait on the database.
  std::function<bool(const http::Request&)> tableBlocks() {
    return [this](const http::Request&) { return !service.tableReady(); };
  }

  // Counted against the address's rate before the body is read; a refusal never reads it.
  bool admitSubmission(const http::Request& req, http::Response& res) {
    Answer refusal;
    if (service.admit(req.address, refusal)) return true;
    answer(res, refusal);
    return false;
  }
  // POST /v1/submissions: the journal, queued for its replay; the outcome if it comes in time.
  void submit(const http::Request& req, http::Response& res) { answer(res, service.submit(req.body, req.address)); }
  // GET /v1/submissions/HASH
  void outcome(const http::Request& req, http::Response& res) {
    if (!isHash(req.rest)) return res.json(404, kNoSuchPage);
    answer(res, service.outcome(req.rest));
  }
  // GET /v1/journals/HASH: a kept journal, to watch.
  void journal(const http::Request& req, http::Response& res) {
    if (!isHash(req.rest)) return res.json(404, kNoSuchPage);
    auto bytes = service.journal(req.rest);
    if (!bytes) return res.json(404, R"({"error":"no such journal"})");
    res.contentType = "application/octet-stream";
    res.body = std::move(*bytes);
    res.header("Cache-Control", "public, max-age=31536000, immutable");
    res.header("Content-Disposition", "attachment; filename=\"" + req.rest + ".qrj\"");
  }
  // GET /v1/global.dat: the table file, with its tag.
  void tableFile(const http::Request& req, http::Response& res) {
    auto t = service.table();
    res.header("ETag", t->etag);
    res.header("Cache-Control", "public, max-age=60");
    res.contentType = "application/octet-stream";
    if (etagMatches(req.header("If-None-Match"), t->etag)) {
      res.status = 304;
      return;
    }
    res.shared = std::shared_ptr<const std::string>(t, &t->file);
  }
  // GET /: the tables as a page.
  void tablePage(const http::Request&, http::Response& res) {
    auto t = service.table();
    res.header("Cache-Control", "public, max-age=60");
    res.header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.contentType = "text/html; charset=utf-8";
    res.shared = std::shared_ptr<const std::string>(t, &t->page);
  }
  // A route that threw: the database is away, most likely. Not the client's fault, and not for
  // good: 503, to be tried again.
  static void fault(const std::exception_ptr& e, http::Response& res) {
    std::string why = "unknown error";
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      why = x.what();
    } catch (...) {
    }
    std::fprintf(stderr, "quorix-scores: %s\n", http::logSafe(why, 1000).c_str());
    res.json(503, R"({"accepted":false,"error":"the service cannot do that just now; try again later"})");
    res.header("Retry-After", std::to_string(kFaultRetrySeconds));
  }

  Service& service;
  http::Front front;
};

HttpServer::HttpServer(Service& service, ServerOptions options) : impl_(std::make_unique<Impl>(service, options)) {}
HttpServer::~HttpServer() = default;

void HttpServer::addRoute(http::Route route) { impl_->front.route(std::move(route)); }
int HttpServer::bind(const std::string& host, int port, std::string& error) {
  return impl_->front.bind(host, port, error);
}
bool HttpServer::run() {
  // The table built before the first request, so the first requests do not all wait for it off
  // the I/O threads; a database not reachable yet leaves that to the first request.
  try {
    impl_->service.table();
  } catch (const std::exception&) {
  }
  return impl_->front.run();
}
void HttpServer::stop() { impl_->front.stop(); }

bool parseListen(const std::string& text, std::string& host, int& port) {
  // The last colon is the one before the port, since an IPv6 address has colons of its own:
  // [::1]:8080 gives ::1 and 8080.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return false;
  const std::string p = text.substr(colon + 1);
  // Digits only, so signs and spaces fail, and at most five, so stoi cannot overflow. 70000 gets
  // this far and is refused by the range check below; 0 is accepted and asks for any free port.
  if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(p);
  return port <= 65535;
}

}  // namespace scores
