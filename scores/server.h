// quorix-scores over HTTP/1.1: the routes of docs/scores-service.md, each a named handler over
// the event-driven front (scores/http.h), which owns the protocol, the limits that keep one
// client from holding the server and the request log. Answers that wait on the database or a
// replay are made off the I/O threads.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "scores/http.h"
#include "scores/service.h"

namespace scores {

struct ServerOptions {
  std::chrono::seconds requestDeadline{30};  // the whole request (head and body) must arrive by then
  std::chrono::seconds idleTimeout{5};       // a kept-alive connection with no next request is closed
  std::chrono::seconds ioTimeout{10};        // any single wait for the client
  int ioThreads = 0;                         // event loops (0: one per processor this process may use)
  int waitingPerAddress = 1024;              // connections of one address waiting for a request
  std::vector<std::string> trustedProxies;   // whose X-Real-IP is the client's address
  bool log = true;
};

class HttpServer {
 public:
  HttpServer(Service& service, ServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  // Another route beside the service's own (before run()).
  void addRoute(http::Route route);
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
