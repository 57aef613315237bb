// What inet makes of a score server's answer to a journal it sent: the first byte picks the HTTP
// status, the rest is the body. Every answer gives one line for each game it names, or one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "inet/submit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const long kStatuses[] = {200, 202, 400, 413, 422, 500, 404, 0};
  if (size == 0) return 0;
  const long status = kStatuses[data[0] % (sizeof kStatuses / sizeof kStatuses[0])];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const journal::FinishedGame sent{1, 500, "ANNA", 100, 1766000000, true};
  inet::SendReport report;
  const bool settled = inet::readAnswer(status, body, sent, report);
  if (report.accepted + report.refused + report.failed != int(report.lines.size())) std::abort();
  if (settled != (report.failed == 0)) std::abort();
  return 0;
}
