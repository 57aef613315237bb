// One HTTP exchange of inet's with the score server, set up as all of them are: https only (plain
// http only when the update's address is this machine itself, and then past any proxy), the
// update's time limit for the whole exchange, stopped when the window cancels, and no more of the
// answer kept than the caller allows. Options only one kind of exchange has go on handle().
#pragma once
#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "inet/settings.h"

namespace inet {

constexpr const char* kNoNetworkLibrary = "the network library could not be started";

class Request {
 public:
  // maxBody: the most bytes of the answer's body kept; a longer body ends the exchange with
  // CURLE_WRITE_ERROR and tooLong().
  Request(const std::string& url, const Settings& settings, bool loopbackHttp, const std::atomic<bool>& cancel,
          size_t maxBody);
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // False when libcurl gave no handle: nothing can be sent (kNoNetworkLibrary says why).
  bool started() const { return curl_ != nullptr; }
  CURL* handle() const { return curl_; }

  CURLcode perform();
  long status() const;  // the HTTP status of the answer, 0 when there was none
  std::string& body() { return body_; }
  bool tooLong() const { return tooLong_; }
  const char* errorText() const { return errorText_; }

  // The reasons every exchange tells alike (cancelled, no such server, no connection), else
  // libcurl's own words. Each caller first tells the failures it words its own way.
  std::string reason(CURLcode rc) const;

 private:
  static size_t receive(char* data, size_t size, size_t count, void* user);
  static int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  CURL* curl_ = nullptr;
  const std::atomic<bool>& cancel_;
  size_t maxBody_;
  std::string body_;
  bool tooLong_ = false;
  char errorText_[CURL_ERROR_SIZE] = "";
};

// reference (an address or a path) resolved against base, whose query is set aside; empty when
// either is no address.
std::string resolveAddress(const std::string& base, const std::string& reference);

}  // namespace inet
