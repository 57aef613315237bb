/*
 * Wraps one libcurl easy handle: the constructor sets its options, and perform() blocks while
 * libcurl hands body chunks to receive() and polls checkCancel(). Both callbacks reach the object
 * through a plain pointer, and libcurl writes its error text into a member, so the object must
 * outlive the transfer. status() and reason() are read after perform(). resolveAddress() needs no
 * handle, only libcurl's URL parser.
 */
#include "inet/request.h"

#include <mutex>

namespace inet {

Request::Request(const std::string& url, const Settings& settings, bool loopbackHttp, const std::atomic<bool>& cancel,
                 size_t maxBody)
    : cancel_(cancel), maxBody_(maxBody) {
  static std::once_flag curlReady;
  // Global setup runs once per process; a second thread constructing a Request meanwhile waits
  // here until it is done.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
  if (!curl_) return;
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, loopbackHttp ? "http" : "https");
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, remainingMs(settings));
  // The certificate is verified (curl's default) against the system's authorities, or against
  // the ones of the file inet.ini names instead.
  if (!settings.caFile.empty()) {
    curl_easy_setopt(curl_, CURLOPT_CAINFO, settings.caFile.c_str());
    // Null switches off libcurl's built-in certificate directory, which would otherwise be
    // searched besides the file.
    curl_easy_setopt(curl_, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_USERAGENT, "Quorix-inet/1.33");
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorText_);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, checkCancel);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
  // A proxy set for the Internet has no business with this machine's own server.
  if (loopbackHttp) curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
}

Request::~Request() {
  if (curl_) curl_easy_cleanup(curl_);
}

CURLcode Request::perform() { return curl_easy_perform(curl_); }

long Request::status() const {
  long status = 0;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

size_t Request::receive(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  const size_t n = size * count;
  // A chunk that would pass the limit is dropped whole: with maxBody_ 100 and 90 bytes held, 10
  // more fit and 11 do not. Returning less than n is what makes libcurl stop.
  if (r->body_.size() + n > r->maxBody_) {
    r->tooLong_ = true;
    return 0;
  }
  r->body_.append(data, n);
  return n;
}

int Request::checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const Request*>(user)->cancel_.load() ? 1 : 0;
}

std::string Request::reason(CURLcode rc) const {
  switch (rc) {
    case CURLE_ABORTED_BY_CALLBACK: return "the update was cancelled";
    case CURLE_COULDNT_RESOLVE_HOST: return "the server could not be found (is this computer online?)";
    case CURLE_COULDNT_CONNECT: return "the server could not be reached or refused the connection";
    // libcurl may leave the buffer empty, so its general text for the code stands in.
    default: return *errorText_ ? errorText_ : curl_easy_strerror(rc);
  }
}

std::string resolveAddress(const std::string& base, const std::string& reference) {
  std::string out;
  CURLU* u = curl_url();
  char* full = nullptr;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_QUERY, nullptr, 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK)
    out = full;
  curl_free(full);
  curl_url_cleanup(u);
  return out;
}

}  // namespace inet
