// quorix-scores over HTTP/1.1 (cpp-httplib): the routes of docs/scores-service.md, one log line
// per request, and the limits that keep one client from holding the server: body size (before
// and after gzip), a deadline for the whole request to arrive (a client that trickles bytes is
// dropped), and the per-address submission rate.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "scores/service.h"

namespace scores {

struct ServerOptions {
  std::chrono::seconds requestDeadline{30};  // the whole request (head and body) must arrive by then
  std::chrono::seconds idleTimeout{5};       // a kept-alive connection with no next request is closed
  std::chrono::seconds ioTimeout{10};        // any single wait for the client
  int maxThreads = 2048;                     // connections served at once
  int busyThreads = 0;  // of them at work on the CPU at once (0: twice the processors this process may use)
  bool log = true;
};

class HttpServer {
 public:
  HttpServer(Service& service, ServerOptions options);
  ~HttpServer();
  // Binds host:port (port 0: any free one); returns the port, or -1 with the reason in error.
  int bind(const std::string& host, int port, std::string& error);
  // Serves until stop(); returns false if the server could not run.
  bool run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Splits "host:port" or "[v6]:port".
bool parseListen(const std::string& text, std::string& host, int& port);

}  // namespace scores
