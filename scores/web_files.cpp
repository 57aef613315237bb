/*
 * Serves the browser game's files from memory. load fills a fresh map through readFolder, once for
 * the folder and once for its music subfolder, and moves it into files_ when both succeed. The
 * routes share the loaded object and look names up with find, so a requested name is a map key and
 * never a path on the disk. files_ has no lock, so load has to be done before requests come in.
 */
#include "scores/web_files.h"

#include <zlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace scores {
namespace {

constexpr uintmax_t kMaxFileBytes = 64u << 20;

// The pages run the game's own scripts and WebAssembly, and talk to this service only.
constexpr char kPagePolicy[] =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; connect-src 'self'; "
    "img-src 'self' data:; media-src 'self' blob:";

// Plain names only: letters, digits, '-', '_' and dots, no leading dot.
bool plainName(const std::string& name) {
  if (name.empty() || name.front() == '.') return false;
  // The unsigned char matters: isalnum is undefined for negative values, which a byte above 127
  // would be as a signed char.
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

// The gzip member of bytes; null when it would be no smaller.
std::shared_ptr<const std::string> gzip(const std::string& bytes) {
  z_stream z{};
  // Adding 16 to the window bits (15, a 32 KB window) makes zlib write a gzip header and trailer
  // instead of its own.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
  // deflateBound is the worst case for this stream, so one deflate call with Z_FINISH can end it
  // and no loop is needed.
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  // The narrowing holds because readFolder turns away files over 64 MiB.
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // An empty file also ends here with null, as its gzip form still has a header and trailer.
  if (done != Z_STREAM_END || out.size() >= bytes.size()) return nullptr;
  return std::make_shared<const std::string>(std::move(out));
}

// Does not descend: subfolders and names that are not plain are skipped silently, while one
// oversized or unopenable file fails the whole load.
bool readFolder(const std::filesystem::path& folder, const std::string& prefix,
                std::map<std::string, http::StaticFile>& files, std::string& error) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!plainName(name) || !entry.is_regular_file(ec)) continue;
    if (entry.file_size(ec) > kMaxFileBytes) {
      error = entry.path().string() + " is larger than a web file may be";
      return false;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Tests in, not bytes: copying an empty file sets the fail bit on bytes, and an empty file is
    // still to be served.
    if (!in) {
      error = "cannot read " + entry.path().string();
      return false;
    }
    http::StaticFile file;
    file.contentType = http::contentTypeFor(name);
    file.bytes = std::make_shared<const std::string>(bytes.str());
    file.gzipped = gzip(*file.bytes);
    // Pages and the program change with each build; a visitor's browser asks again each time.
    file.cacheControl = "no-cache";
    files[prefix + name] = std::move(file);
  }
  if (ec) {
    error = "cannot read the folder " + folder.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool WebFiles::load(const std::string& folder, std::string& error) {
  // Cleared first, so a failed load leaves nothing served rather than the earlier files.
  files_.clear();
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return true;
  std::map<std::string, http::StaticFile> files;
  if (!readFolder(folder, "", files, error)) return false;
  const std::filesystem::path music = std::filesystem::path(folder) / "music";
  if (std::filesystem::is_directory(music, ec) && !readFolder(music, "music/", files, error)) return false;
  files_ = std::move(files);
  return true;
}

// The pointer leads into files_ and holds until the next load or the end of this object.
const http::StaticFile* WebFiles::find(const std::string& name) const {
  const auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

void addWebRoutes(HttpServer& server, std::shared_ptr<const WebFiles> web) {
  // Each route's handler keeps a copy of send, and with it a share of web, so the files live as
  // long as the routes.
  const auto send = [web](const std::string& name, const http::Request& req, http::Response& res) {
    const http::StaticFile* file = web ? web->find(name) : nullptr;
    if (!file) {
      return res.json(404, web && !web->empty() ? R"({"error":"no such file"})"
                                                : R"({"error":"this service does not show the game in a browser"})");
    }
    http::serveStatic(*file, req, res);
    // A prefix test, so a type with a charset after it counts as a page too.
    if (file->contentType.rfind("text/html", 0) == 0) res.header("Content-Security-Policy", kPagePolicy);
  };
  server.addRoute({"GET",
                   "/watch/*",
                   [send](const http::Request& req, http::Response& res) {
                     // Checks the form alone, 64 lowercase hex digits: the page is sent whether or
                     // not a journal has that hash.
                     if (req.rest.size() != 64 || req.rest.find_first_not_of("0123456789abcdef") != std::string::npos)
                       return res.json(404, R"({"error":"no such game"})");
                     send("watch.html", req, res);
                   },
                   {},
                   0,
                   false,
                   {}});
  server.addRoute({"GET",
                   "/play",
                   [send](const http::Request& req, http::Response& res) { send("play.html", req, res); },
                   {},
                   0,
                   false,
                   {}});
  server.addRoute({"GET",
                   "/web/*",
                   [send](const http::Request& req, http::Response& res) { send(req.rest, req, res); },
                   {},
                   0,
                   false,
                   {}});
}

}  // namespace scores
