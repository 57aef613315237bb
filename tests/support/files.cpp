/*
 * Reads and writes whole files in binary mode, so that no byte is translated; reading reports
 * nothing, writing throws.
 */
#include "files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error still reaches the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write the test file " + path.string());
}

}  // namespace testsupport
